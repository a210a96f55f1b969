#pragma once

// The two mappings from frequency and gain to canvas twips. They return the
// unrounded double; each caller narrows to a float where it stores.

#include "state/state.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vandrel {

using vandrel::framework::Ln10;
using vandrel::framework::Ln20;

// Left_Margin + (ln f - ln 20) * X_Scale; raises for f <= 0.
double FreqToX(const ControlState&, double f);

// The dB range of the grid for each GainScale code: 0 the classic +20 ..
// -30 dB in five rows of 10 dB; 1, 2 and 3 +-6, +-12 and +-24 dB in rows
// of 2, 4 and 6 dB, so that 0 dB is always a row line.
struct GainRange {
    Integer topdB, bottomdB, divs;
};
inline constexpr GainRange GainRanges[] = { { 20, -30, 5 }, { 6, -6, 6 }, { 12, -12, 6 }, { 24, -24, 8 } };
inline constexpr Integer GainScaleCount = static_cast<Integer>(std::size(GainRanges));

// The range of a code; one outside 0 .. GainScaleCount - 1 is the classic.
constexpr GainRange GainRangeOf(Integer gainScale)
{
    return gainScale > 0 && gainScale < GainScaleCount ? GainRanges[gainScale] : GainRanges[0];
}

// Whether the grid shows another range than the classic one.
inline bool Zoomed(const ControlState& s)
{
    return s.Gain_Scale > 0 && s.Gain_Scale < GainScaleCount;
}

// The gains a band drag, key or notch may store: Drag_dB_Max and
// Drag_dB_Min, and on a zoomed scale no further than its edges, so that a
// dragged band never leaves the graph.
struct GainLimits {
    Integer maximum, minimum;
};
inline GainLimits BandGainLimits(const ControlState& s)
{
    if (!Zoomed(s))
        return { s.Drag_dB_Max, s.Drag_dB_Min };
    const GainRange range = GainRangeOf(s.Gain_Scale);
    return { std::min(s.Drag_dB_Max, range.topdB), std::max(s.Drag_dB_Min, range.bottomdB) };
}

// (Grid_TopdB - g) * Y_Scale.
inline double dBToY(const ControlState& s, double g)
{
    return (static_cast<double>(static_cast<Single>(s.Grid_TopdB)) - g) * s.Y_Scale;
}

}
