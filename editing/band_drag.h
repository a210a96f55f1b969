#pragma once

// Dragging a band marker LabelPEQ(Index) with the left button sets the band's
// frequency and gain from the pointer's absolute position on the canvas.

#include "state/user_control.h"

namespace vandrel {

// Selects the band, reports it, parks its marker hidden at (Left_Margin, 0)
// so that the pointer arrives in canvas coordinates, hides the Q marks.
void BandMarkerMouseDown(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// Stores whole Hz and tenths of a dB, reports them and redraws the curve.
void BandMarkerMouseMove(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);
// Puts the marker and the Q marks back around the band.
void BandMarkerMouseUp(UserControl1&, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

void BandMarkerMouse(UserControl1&, framework::MouseAction, Integer Index, Integer Button, Integer Shift, Single X, Single Y);

}
