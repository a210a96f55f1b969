#pragma once

#include "state/user_control.h"

namespace vandrel {

// Redraws the response curve from the cached grid and, when Markers_Dirty is
// set, re-places `band`'s marker and the Q marks. `band` is a reference: a
// handler run by the DoEvents at its start can change what it refers to.
void DrawCurve(UserControl1&, Integer& band);

}
