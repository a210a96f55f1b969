#pragma once

#include "control/user_control.h"

namespace vandrel {

// The n-th sweep frequency, n = 1..254: 24 points an octave through 1000 Hz,
// whole Hz from 100 Hz up, tenths of a Hz below.
Single StepFreq(Integer n);

// Redraws the response curve from the cached grid and, when Markers_Dirty is
// set, re-places `band`'s marker and the Q marks. `band` is a reference: a
// handler run by the DoEvents at its start can change what it refers to.
void DrawCurve(UserControl1&, Integer& band);

}
