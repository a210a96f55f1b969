#pragma once

// The control the benchmarks measure: 15 bands of mixed types and both edges
// on at 48 dB an octave, on a canvas of the design size.

#include "state/user_control.h"

#include <memory>
#include <vector>

namespace bench {

std::unique_ptr<vandrel::UserControl1> BusyControl();

// The sweep as DrawCurve last plotted it, and the sections it summed.
struct Sweep {
    struct Band {
        vandrel::Single F, Q, A;
        vandrel::Integer type;
    };
    struct Section {
        bool lowPass;
        vandrel::Single fc, Q;
    };
    std::vector<vandrel::Single> frequencies;
    std::vector<Band> bands;
    std::vector<Section> sections;
};

Sweep SweepOf(const vandrel::UserControl1&);

}
