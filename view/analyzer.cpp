#include "view/analyzer.h"

#include "vandrel/Model.h"
#include "view/geometry.h"

#include <algorithm>
#include <cmath>

namespace vandrel {

namespace {

// One pixel column at scale 1.
constexpr double ColumnTwips = model::TwipsPerPixel;

}

namespace {

// Each pixel column's x and the top of its fill, from the left edge of the
// canvas on, the spectrum's levels interpolated between its points.
void PlaceColumns(const UserControl1& uc, double width, std::vector<AnalyzerColumns::Column>& columns)
{
    const auto& spectrum = uc.Analyzer.spectrum;
    columns.clear();
    double lastX = FreqToX(uc, spectrum.front().frequency);
    double lastY = dBToY(uc, spectrum.front().level);
    double next = std::max(0.0, std::ceil(lastX / ColumnTwips) * ColumnTwips);
    for (size_t i = 1; i < spectrum.size() && next <= width; ++i) {
        const double x = FreqToX(uc, spectrum[i].frequency);
        const double y = dBToY(uc, spectrum[i].level);
        for (; next <= x && next <= width; next += ColumnTwips) {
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
        uc.Picture1.Line(column.x, framework::ToSingle(std::clamp(column.top, 0.0, bottom)), column.x, base, uc.Analyzer.color);
}

}
