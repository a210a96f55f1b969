#pragma once

#include "control/state.h"

namespace vandrel {

// Writes the section Qs of alignment `code` (0..8) for edge e; any other code
// leaves the edge's sections as they were. An edge other than 0 or 1 is the
// subscript error.
void LoadSectionQ(ControlState&, Integer e, Integer code);

// The summed dB of the active low-pass and high-pass sections at f.
Single EdgeResponse(const ControlState&, Single f);

}
