#include "view/analyzer.h"

#include "view/geometry.h"

#include <algorithm>
#include <cmath>

namespace vandrel {

namespace {

// One pixel column at scale 1.
constexpr double ColumnTwips = 15;

}

void DrawAnalyzer(UserControl1& uc)
{
    const auto& spectrum = uc.Analyzer.spectrum;
    if (uc.Analyzer.show == 0 || spectrum.empty())
        return;
    const double width = uc.Picture1.Width(), bottom = uc.Picture1.Height();
    auto clampY = [&](double y) { return std::clamp(y, 0.0, bottom); };
    auto column = [&](double x, double y) {
        uc.Picture1.Line(framework::ToSingle(x), framework::ToSingle(clampY(y)), framework::ToSingle(x), framework::ToSingle(bottom), uc.Analyzer.color);
    };
    double lastX = FreqToX(uc, spectrum.front().frequency);
    double lastY = dBToY(uc, spectrum.front().level);
    // The next column to fill, from the left edge of the canvas on.
    double next = std::max(0.0, std::ceil(lastX / ColumnTwips) * ColumnTwips);
    for (size_t i = 1; i < spectrum.size() && next <= width; ++i) {
        const double x = FreqToX(uc, spectrum[i].frequency);
        const double y = dBToY(uc, spectrum[i].level);
        for (; next <= x && next <= width; next += ColumnTwips) {
            const double t = x > lastX ? (next - lastX) / (x - lastX) : 1;
            column(next, lastY + (y - lastY) * t);
        }
        lastX = x;
        lastY = y;
    }
}

}
