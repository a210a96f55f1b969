#pragma once

// The two mappings from frequency and gain to canvas twips. They return the
// unrounded double; each caller narrows to a float where it stores.

#include "state/state.h"

#include <cmath>

namespace vandrel {

using vandrel::framework::Ln10;
using vandrel::framework::Ln20;

// Left_Margin + (ln f - ln 20) * X_Scale; raises for f <= 0.
double FreqToX(const ControlState&, double f);

// (Grid_TopdB - g) * Y_Scale.
inline double dBToY(const ControlState& s, double g)
{
    return (static_cast<double>(static_cast<Single>(s.Grid_TopdB)) - g) * s.Y_Scale;
}

}
