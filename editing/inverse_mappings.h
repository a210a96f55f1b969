#pragma once

// The drags' inverses of the plot mappings and of the Q-mark spacing, with
// the 32-bit rounding points of the handlers. Pure functions that never
// raise: a zero scale or a pointer far off a small canvas saturates instead.

#include "framework/numeric.h"

namespace vandrel {

using vandrel::framework::Integer;
using vandrel::framework::Single;

// The frequency under x, x measured from the 20 Hz line: 20 * e^(x / X_Scale),
// by way of t = x / X_Scale + ln 20 rounded to a float. Not yet clamped or
// floored; always a finite positive float.
Single FrequencyAtX(Single x, Single X_Scale);

// The gain at canvas y in tenths of a dB: n = y / Y_Scale * 10 rounded half
// to even, m = Grid_TopdB * 10 - n, m / 10. n and m saturate at the 16-bit
// range. Not yet clamped to the drag limits.
Single GainAtY(Single y, Single Y_Scale, Integer Grid_TopdB);

// The width value e of marks whose inner edges stand d twips from the
// marker's centre: d / 500 as a float, limited to 0.072..3.6.
Single MarkWidthAt(Single d);

// Q from the width value: 1.44 / e as a float, floored to a tenth.
Single QFromMarkWidth(Single e);

// A double rounded to a float, saturating at the largest float; NaN gives 0.
Single SaturatedSingle(double);

}
