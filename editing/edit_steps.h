#pragma once

// The value steps of the wheel and the keyboard: pure functions that compute
// in double precision, round once at a fixed point and then limit, as the
// drags do. They never raise: a NaN value is left as it is, and any count of
// notches saturates at the limits.

#include "framework/numeric.h"

#include <cstdint>

namespace vandrel {

using vandrel::framework::Integer;
using vandrel::framework::Single;

// Wheel units per notch, as Qt reports its angle delta.
inline constexpr double WheelUnitsPerNotch = 120;

// Adds a wheel delta to the units not yet a whole notch and returns the
// whole notches it completes (positive away from the user); the rest stays in
// remainder. A single delta counts at most +-1e9 units, so nothing
// overflows; NaN adds nothing.
int32_t TakeWheelNotches(double& remainder, double delta);

// The Q limits a Q drag reaches.
inline constexpr Single QMinimum = 0.4f;
inline constexpr Single QMaximum = 20.0f;

// Q times 2^(notches / 6), with fine 2^(notches / 24), rounded once to a
// float and limited to QMinimum..QMaximum.
Single SteppedQ(Single q, int32_t notches, bool fine);

// A cutoff times 2^(notches / 12), with fine 2^(notches / 48), rounded to
// whole Hz half to even, then limited to minimum and then maximum.
Single SteppedCutoff(Single f, int32_t notches, bool fine, Single minimum, Single maximum);

// A band frequency one key step up (direction > 0) or down: times 2^(1/12),
// with fine 2^(1/48), rounded to whole Hz half to even, limited to
// 20..20000; a step that would leave it unchanged moves it by 1 Hz.
Single SteppedFrequency(Single f, int direction, bool fine);

// A gain on the 0.1 dB grid: the gain in tenths rounded half to even, plus
// stepTenths, over 10, rounded to a float, limited to maximum then minimum.
Single SteppedGain(Single gain, int32_t stepTenths, Integer maximum, Integer minimum);

// The gain value limited to maximum then minimum, as the band drag limits it.
Single LimitedGain(Single gain, Integer maximum, Integer minimum);

}
