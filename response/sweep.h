#pragma once

#include "state/state.h"

#include <array>

namespace vandrel {

// The n-th sweep frequency, n = 1..254: 24 points an octave through 1000 Hz,
// whole Hz from 100 Hz up, tenths of a Hz below.
Single StepFreq(Integer n);

// StepFreq(1..254), computed once: the sweep frequencies never change.
// Element 0 is unused.
const std::array<Single, SweepSteps + 1>& StepFrequencies();

}
