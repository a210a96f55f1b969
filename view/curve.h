#pragma once

#include "state/user_control.h"

namespace vandrel {

// Redraws the response curve from the cached grid and, when Markers_Dirty is
// set, re-places `band`'s marker and the Q marks. `band` is a reference: a
// handler run by the DoEvents at its start can change what it refers to.
void DrawCurve(UserControl1&, Integer& band);

// The response at F as the sweep sums it: the bands in use, then the edges
// with the section Q the last sweep loaded.
Single ResponseAt(const UserControl1&, Single F);

}
