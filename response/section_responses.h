#pragma once

// The dB magnitude of one filter section at one frequency: the analog
// second-order prototypes, evaluated in double precision with the results
// narrowed to 32-bit floats at fixed points. Pure functions; a division by
// zero, an overflow or the logarithm of a zero magnitude raises the run-time
// error instead of returning a value.

#include "framework/numeric.h"

namespace vandrel {

using vandrel::framework::Integer;
using vandrel::framework::Single;

Single PeakdB(Single f, Single f0, Single Q, Single A);
Single LowShelfdB(Single f, Single f0, Single Q, Single A);
Single HighShelfdB(Single f, Single f0, Single Q, Single A);
Single LowPassdB(Single f, Single fc, Single Q);
Single HighPassdB(Single f, Single fc, Single Q);

// Band_Type 0 peaking, 1 high shelf, every other code low shelf.
Single BandResponse(Single f, Single f0, Single Q, Single A, Integer Band_Type);

}
