#pragma once

#include "control/user_control.h"

namespace vandrel {

// Joins the point to the previous one of the sweep with a curve segment.
void PlotPoint(UserControl1&, const Single& f, const Single& g);

// The placement rules of the markers.
void PlaceBandMarker(UserControl1&, Integer b);
void PlaceEdgeMarker(UserControl1&, Integer e);
void PlaceQMarks(UserControl1&, Integer b);

// The end of DrawCurve: re-places band's marker and the Q marks when
// Markers_Dirty is set, then clears it.
void MarkerStep(UserControl1&, Integer band);

}
