#pragma once

// The spectrum a container hands the control (ISpectrumView) and how it is
// shown: when switched on, as a filled area in its colour between the grid
// and the curve.

#include "framework/numeric.h"

#include <vector>

namespace vandrel {

struct SpectrumPoint {
    double frequency;  // Hz, above 0, ascending
    double level;      // dB on the graph's scale
};

// The filled columns, placed for one spectrum at one scale: a redraw (every
// move of a drag) reuses them while neither changes.
struct AnalyzerColumns {
    struct Column {
        framework::Single x;
        double top;
    };
    std::vector<Column> columns;
    bool placed = false;
    // The geometry they were placed for.
    double leftMargin = 0, xScale = 0, yScale = 0, topdB = 0, width = 0;
};

struct AnalyzerState {
    // Off until the container asks for it; a dim blue-grey (RGB 40, 60, 80)
    // that stays behind the grid's and the curve's colours.
    framework::Flag show = 0;
    framework::OleColor color = 0x00503C28;
    std::vector<SpectrumPoint> spectrum;
    AnalyzerColumns placed;
};

}
