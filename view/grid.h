#pragma once

#include "state/user_control.h"

namespace vandrel {

// Clears the canvas, fixes the scale, draws grid lines and axis labels and
// caches the empty grid in Image1. Each step tolerates its own failure;
// DrawGrid never fails.
void DrawGrid(UserControl1&, const OleColor& gridColour);

// The control's Resize event: lays out the canvas, redraws grid and curve.
void Resize(UserControl1&);

// Places every shown band and edge marker by the current scale; one that
// cannot be placed keeps its place.
void PlaceShownMarkers(UserControl1&);

}
