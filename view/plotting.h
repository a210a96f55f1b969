#pragma once

#include "state/user_control.h"

namespace vandrel {

// Joins the point to the previous one of the sweep with a curve segment.
void PlotPoint(UserControl1&, const Single& f, const Single& g);

// The placement rules of the markers.
void PlaceBandMarker(UserControl1&, Integer b);
void PlaceEdgeMarker(UserControl1&, Integer e);
void PlaceQMarks(UserControl1&, Integer b);

// Hides the markers of the bands not in use, shows those in use, sets
// Markers_Dirty, then places, colours and shows each shown marker; the
// loop bounds are taken from Band_Count once.
void ShowBandMarkers(UserControl1&);

// The outlines of the Q marks and the text of every band and edge marker.
void ColourMarkers(UserControl1&, OleColor colour);
// Dims the marker of each band that is off, and every marker while the
// equalizer is bypassed.
void DimSwitchedOffMarkers(UserControl1&);

// Marks the markers, Q marks and axis labels to keep contrast while their
// colour properties hold defaults (DefaultColours), and unmarks them once
// the host has set them. The curve reads the flag as it is plotted.
void MarkDefaultColours(UserControl1&);

// The end of DrawCurve: re-places band's marker and the Q marks when
// Markers_Dirty is set, then clears it.
void MarkerStep(UserControl1&, Integer band);

// The focus ring around the focused marker while the control has the focus
// and the marker is shown; hidden otherwise.
void PlaceFocusRing(UserControl1&);

// With ShowReadout on, outlines around the marker under the pointer and the
// selected band's marker; hidden otherwise.
void PlaceHighlights(UserControl1&);

}
