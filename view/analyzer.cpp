#include "view/analyzer.h"

#include "vandrel/Model.h"
#include "view/geometry.h"

#include <algorithm>
#include <cmath>

namespace vandrel {

namespace {

// One pixel column at scale 1.
constexpr double ColumnTwips = model::TwipsPerPixel;
// The widest picture drawn (32767 pixels) has no more columns; a wider
// canvas spaces them out, so what is held does not grow with the extent.
constexpr double MaxColumns = 32768;

}

namespace {

// Each pixel column's x and the top of its fill, from the left edge of the
// canvas on, the spectrum's levels interpolated between its points.
void PlaceColumns(const UserControl1& uc, double width, std::vector<AnalyzerColumns::Column>& columns)
{
    const auto& spectrum = uc.Analyzer.spectrum;
    columns.clear();
    const double step = std::max(ColumnTwips, width / MaxColumns);
    // The container's levels are bounded (ISpectrumView::MaxSpectrumLevel);
    // held within a span no canvas reaches besides, no interpolation between
    // them can overflow.
    constexpr double Far = 1e15;
    auto levelY = [&](double level) { return std::clamp(dBToY(uc, level), -Far, Far); };
    double lastX = FreqToX(uc, spectrum.front().frequency);
    double lastY = levelY(spectrum.front().level);
    double next = std::max(0.0, std::ceil(lastX / step) * step);
    for (size_t i = 1; i < spectrum.size() && next <= width; ++i) {
        const double x = FreqToX(uc, spectrum[i].frequency);
        const double y = levelY(spectrum[i].level);
        for (; next <= x && next <= width; next += step) {
            const double t = x > lastX ? (next - lastX) / (x - lastX) : 1;
            columns.push_back({ framework::ToSingle(next), lastY + (y - lastY) * t });
        }
        lastX = x;
        lastY = y;
    }
}

}

void DrawAnalyzer(UserControl1& uc)
{
    if (uc.Analyzer.show == 0 || uc.Analyzer.spectrum.empty())
        return;
    const double width = uc.Picture1.Width(), bottom = uc.Picture1.Height();
    AnalyzerColumns& placed = uc.Analyzer.placed;
    const double topdB = static_cast<double>(static_cast<Single>(uc.Grid_TopdB));
    const double leftMargin = uc.Left_Margin;
    if (!placed.placed || placed.leftMargin != leftMargin || placed.xScale != uc.X_Scale || placed.yScale != uc.Y_Scale
        || placed.topdB != topdB || placed.width != width) {
        PlaceColumns(uc, width, placed.columns);
        placed.placed = true;
        placed.leftMargin = leftMargin;
        placed.xScale = uc.X_Scale;
        placed.yScale = uc.Y_Scale;
        placed.topdB = topdB;
        placed.width = width;
    }
    const Single base = framework::ToSingle(bottom);
    for (const AnalyzerColumns::Column& column : placed.columns)
        uc.Picture1.AreaColumn(column.x, framework::ToSingle(std::clamp(column.top, 0.0, bottom)), base, uc.Analyzer.color);
}

}
