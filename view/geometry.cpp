/*
 * Maps a frequency to the canvas's logarithmic x axis.
 */
#include "view/geometry.h"

namespace vandrel {

double FreqToX(const ControlState& s, double f)
{
    return s.Left_Margin + (framework::Log(f) - Ln20) * s.X_Scale;
}

}
