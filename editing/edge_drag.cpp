/*
 * Turns the press, moves and release on a cutoff marker into a new Edge_F in the current set. The
 * press reports the present cutoff, parks the marker and sets the east-west pointer shape, which
 * is what tells a move that a drag is under way. A move maps x to a frequency, limits, stores and
 * reports it, then redraws; the release ends this by restoring the marker and the pointer.
 */
#include "editing/edge_drag.h"

#include "editing/drag_common.h"
#include "editing/inverse_mappings.h"
#include "view/curve.h"
#include "view/plotting.h"

namespace vandrel {

void EdgeMarkerMouseDown(UserControl1& uc, Integer Index, Integer Button, Integer, Single, Single)
{
    if (Button != 1)
        return;
    // A copy of the index: the rest of the press stays with this marker.
    Integer reportedIndex = Index;
    // Edge_F itself is passed by reference, so a handler that assigns to it here changes the
    // stored cutoff.
    RaiseHLPOUT(uc, reportedIndex, uc.Edge_F(uc.Set_Index, Index));
    uc.Picture1.SetMousePointer(SizeEastWestPointer);

    framework::Label& marker = uc.LabelHLP(Index);
    marker.SetLeft(uc.Left_Margin);
    marker.SetTop(0);
    marker.SetVisible(false);
}

void EdgeMarkerMouseMove(UserControl1& uc, Integer Index, Integer, Integer, Single X, Single)
{
    if (uc.Picture1.MousePointer() != SizeEastWestPointer)
        return;

    Single f = FrequencyAtX(X, uc.X_Scale);
    if (f < uc.Edge_Min(uc.Set_Index, Index))
        f = uc.Edge_Min(uc.Set_Index, Index);
    if (f > uc.Edge_Max(uc.Set_Index, Index))
        f = uc.Edge_Max(uc.Set_Index, Index);
    // A local copy goes to HLPOUT below; unlike at the press, a handler's assignment does not
    // reach Edge_F.
    Single cutoff = framework::Int(f);
    uc.Edge_F(uc.Set_Index, Index) = cutoff;

    Integer reportedIndex = Index;
    RaiseHLPOUT(uc, reportedIndex, cutoff);

    // The move knows only the edge; like the property setters it hands the
    // redraw the selected band, whose marker a pending placement then moves.
    DrawCurve(uc, uc.Sel_Band);
}

void EdgeMarkerMouseUp(UserControl1& uc, Integer Index, Integer, Integer, Single, Single)
{
    // Moved while still hidden after a drag, so the marker does not appear at its parked place.
    PlaceEdgeMarker(uc, Index);
    uc.LabelHLP(Index).SetVisible(true);
    uc.Picture1.SetMousePointer(DefaultPointer);
}

void EdgeMarkerMouse(UserControl1& uc, framework::MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    switch (action) {
    case framework::MouseAction::Down:
        EdgeMarkerMouseDown(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Move:
        EdgeMarkerMouseMove(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Up:
        EdgeMarkerMouseUp(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::DoubleClick:
        break;
    }
}

}
