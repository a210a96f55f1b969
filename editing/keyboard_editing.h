#pragma once

// Editing without dragging: the wheel over a marker or the Q handles, the
// keyboard on the focused marker, Escape during a drag, and the EditBegin /
// EditEnd brackets around every drag. Each edit raises PEQOUT or HLPOUT as
// the move of the matching drag does and redraws.

#include "state/user_control.h"

namespace vandrel {

// The wheel over LabelPEQ(Index): selects the band and steps its Q.
void BandMarkerWheel(UserControl1&, Integer Index, Integer Shift, double delta);
// The wheel over a Q handle: steps the selected band's Q.
void QHandleWheel(UserControl1&, Integer Index, Integer Shift, double delta);
// The wheel over LabelHLP(Index): steps that cutoff.
void EdgeMarkerWheel(UserControl1&, Integer Index, Integer Shift, double delta);

// A move with no button held, from the router: with ShowReadout on, shows
// what lies under the pointer (surface point x, y).
void ReadoutHover(UserControl1&, framework::Control* hit, Single x, Single y);

void ControlKey(UserControl1&, framework::Key, Integer Shift);
void ControlFocus(UserControl1&, bool focused);

// The drags with their brackets and the values Escape restores: the drag
// handlers of band_drag.h, q_drag.h and edge_drag.h, bracketed.
void BracketedBandMarkerMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
void BracketedQHandleMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
void BracketedEdgeMarkerMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

// Ends the drag in progress, puts back the values it started from and raises
// the drag's event with them. Nothing without a drag.
void CancelDrag(UserControl1&);

}
