#pragma once

// Dragging a Q handle Image2(Index), 0 left and 1 right, sideways with the
// left button sets the selected band's Q from the marks' distance to the
// centre of its marker. Unlike the marker drags it works from the pointer's
// displacement since the press: the handles stay put until the release.

#include "state/user_control.h"

namespace vandrel {

// Any button: shows the east-west pointer and keeps X in Drag_X0.
void QHandleMouseDown(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// The left button alone: stores Q in tenths, moves both marks, redraws and
// then reports the selected band.
void QHandleMouseMove(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// Redraws, then reports the selected band's new Q as a Q drag's move does.
void ReportSelectedBandQ(UserControl1&);
// Any button: puts the handles back onto the marks.
void QHandleMouseUp(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

void QHandleMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

}
