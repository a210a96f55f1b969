#pragma once

// Dragging an edge marker LabelHLP(Index), 0 the low-pass "L" and 1 the
// high-pass "H", sideways with the left button sets that cutoff from the
// pointer's absolute position, within Edge_Min..Edge_Max.

#include "state/user_control.h"

namespace vandrel {

// Reports the edge, parks its marker hidden at (Left_Margin, 0) so that X
// arrives as canvas x - Left_Margin.
void EdgeMarkerMouseDown(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// Stores whole Hz, reports them and redraws the curve.
void EdgeMarkerMouseMove(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// Any release, dragging or not: puts the marker back and shows it.
void EdgeMarkerMouseUp(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

void EdgeMarkerMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

}
