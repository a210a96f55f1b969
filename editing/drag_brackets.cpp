// The drags with their EditBegin / EditEnd brackets and the values Escape
// puts back.

#include "editing/keyboard_editing.h"

#include "editing/band_commands.h"
#include "editing/band_drag.h"
#include "editing/drag_common.h"
#include "editing/edge_drag.h"
#include "editing/edit_actions.h"
#include "editing/edit_steps.h"
#include "editing/inverse_mappings.h"
#include "editing/q_drag.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/plotting.h"
#include "view/readout.h"

#include <cmath>
#include <vector>

namespace vandrel {

using framework::Key;
using framework::MouseAction;

namespace {

// Opens a drag's bracket at its press and keeps the values Escape restores.
void BeginDrag(UserControl1& uc, EditKind kind, Integer index)
{
    // The values are saved before EditBegin is raised, so what a handler changes there does not
    // alter what Escape restores. An edge has only a frequency; Q and dB then keep leftovers that
    // an edge drag's cancel does not read.
    EditingState::Drag& drag = uc.Editing.drag;
    if (kind == EditKind::EdgeDrag) {
        drag.F = uc.Edge_F(uc.Set_Index, index);
    } else {
        drag.F = uc.Band_F(uc.Set_Index, index);
        drag.Q = uc.Band_Q(uc.Set_Index, index);
        drag.dB = uc.Band_dB(uc.Set_Index, index);
    }
    HideReadout(uc);
    drag.kind = kind;
    drag.index = index;
    // Kept because the host may switch sets during the drag; a cancel must write to the set the
    // press was in.
    drag.set = uc.Set_Index;
    // Already true when EditBegin is raised, so a handler that cancels finds the drag.
    drag.active = true;
    if (kind != EditKind::QDrag)
        uc.Editing.focused = { kind == EditKind::EdgeDrag ? EditItem::Kind::Edge : EditItem::Kind::Band, index };
    // The press selects the band first thing; before the bracket opens, so
    // a host reads its values through the band properties there.
    if (kind == EditKind::BandDrag)
        uc.Sel_Band = index;
    RaiseEditBegin(uc, index, kind);
}

void EndDrag(UserControl1& uc, EditKind kind)
{
    // A release whose drag was cancelled, or that belongs to another kind of drag, raises no
    // second EditEnd.
    EditingState::Drag& drag = uc.Editing.drag;
    if (!drag.active || drag.kind != kind)
        return;
    // Cleared before the event, so a CancelDrag from the host's handler returns at once and the
    // bracket closes once.
    drag.active = false;
    RaiseEditEnd(uc, drag.index, kind);
    PlaceFocusRing(uc);
}

}

void CancelDrag(UserControl1& uc)
{
    // A copy, because the reports below run host code that could change the shared drag state
    // while it is being restored.
    EditingState::Drag drag = uc.Editing.drag;
    if (!drag.active)
        return;
    // Cleared first, so a cancel from within one of those handlers does nothing.
    uc.Editing.drag.active = false;
    // The rest of the press, up to the release, goes nowhere.
    uc.Router.DropCapture();
    try {
        switch (drag.kind) {
        case EditKind::BandDrag:
            // Written straight to the drag's own set, which may no longer be the current one.
            // StoreBandPoint works on the current set, so it runs only when the two match; Q is
            // back by then, and the PEQOUT it raises carries the restored value.
            uc.Band_F(drag.set, drag.index) = drag.F;
            uc.Band_Q(drag.set, drag.index) = drag.Q;
            uc.Band_dB(drag.set, drag.index) = drag.dB;
            if (uc.Set_Index == drag.set)
                StoreBandPoint(uc, drag.index, drag.F, drag.dB);
            // The release will not arrive after DropCapture, so its handler is called here to
            // bring back the marker, the Q marks and the pointer shape.
            BandMarkerMouseUp(uc, drag.index, 1, 0, 0, 0);
            break;
        case EditKind::QDrag:
            uc.Band_Q(drag.set, drag.index) = drag.Q;
            if (uc.Set_Index == drag.set) {
                // ReportSelectedBandQ takes no index, so the dragged band has to be selected again
                // first.
                SelectBand(uc, drag.index);
                ReportSelectedBandQ(uc);
            }
            QHandleMouseUp(uc, drag.index, 1, 0, 0, 0);
            break;
        case EditKind::EdgeDrag:
            uc.Edge_F(drag.set, drag.index) = drag.F;
            if (uc.Set_Index == drag.set)
                StoreCutoff(uc, drag.index, drag.F);
            EdgeMarkerMouseUp(uc, drag.index, 1, 0, 0, 0);
            break;
        // These edits open and close within Bracketed and do not start a drag.
        case EditKind::Wheel:
        case EditKind::Key:
        case EditKind::Command:
            break;
        }
    } catch (...) {
        // The host's bracket is closed even if restoring raises; the error then goes on to the
        // caller.
        RaiseEditEnd(uc, drag.index, drag.kind);
        throw;
    }
    RaiseEditEnd(uc, drag.index, drag.kind);
    PlaceFocusRing(uc);
    HideReadout(uc);
}

void BracketedBandMarkerMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    EditingState::Drag& drag = uc.Editing.drag;
    if (!drag.active && (action == MouseAction::DoubleClick || (action == MouseAction::Down && Button == 2))) {
        if (action == MouseAction::DoubleClick && Button == 1) {
            uc.Editing.focused = { EditItem::Kind::Band, Index };
            ResetBandGain(uc, Index);
        } else if (action == MouseAction::Down) {
            const framework::Label& marker = uc.LabelPEQ(Index);
            // X and Y are relative to the marker, and the marker to Picture1. With the picture at
            // 100, the marker at 2000 and X at 30, the menu is asked for at 2130.
            RequestBandMenu(uc, Index, SaturatedSingle(static_cast<double>(uc.Picture1.Left()) + marker.Left() + X),
                SaturatedSingle(static_cast<double>(uc.Picture1.Top()) + marker.Top() + Y));
        }
        return;
    }
    if (action == MouseAction::Down && Button == 1 && !drag.active) {
        BeginDrag(uc, EditKind::BandDrag, Index);
        // Before the press parks the marker: X and Y are relative to it.
        const framework::Label& marker = uc.LabelPEQ(Index);
        // The press in canvas coordinates, from which the grab offset is taken and with which
        // later moves are compared.
        drag.pressX = static_cast<double>(marker.Left()) + X;
        drag.pressY = static_cast<double>(marker.Top()) + Y;
        // A band the plot cannot place has no offset to keep.
        drag.offsetX = drag.offsetY = NAN;
        if (uc.Editing.keepGrabOffset != 0 && drag.F > 0) {
            // How far from the band's point the marker was grabbed. Pressed at 3040 with the band
            // at 3000, the offset is 40, and a pointer later at 3540 puts the band at 3500 instead
            // of making it jump.
            drag.offsetX = drag.pressX - FreqToX(uc, drag.F);
            drag.offsetY = drag.pressY - dBToY(uc, drag.dB);
        }
    }
    bool grabbed = uc.Editing.keepGrabOffset != 0 && drag.active && drag.kind == EditKind::BandDrag && action == MouseAction::Move
        && std::isfinite(drag.offsetX) && std::isfinite(drag.offsetY);
    if (grabbed) {
        // The parked marker puts X at canvas x less Left_Margin.
        double canvasX = static_cast<double>(X) + uc.Left_Margin;
        // While the pointer is still at its pressed x or y, the move stores the saved value for
        // that axis. Mapping the position back and cutting it to whole Hz could otherwise change a
        // band that was dragged along the other axis only.
        drag.holdFrequency = canvasX == drag.pressX;
        // The parked marker's top is 0, so Y is a canvas position already.
        drag.holdGain = static_cast<double>(Y) == drag.pressY;
        X = SaturatedSingle(static_cast<double>(X) - drag.offsetX);
        Y = SaturatedSingle(static_cast<double>(Y) - drag.offsetY);
    }
    try {
        BandMarkerMouse(uc, action, Index, Button, Shift, X, Y);
    } catch (...) {
        // The hold flags apply to a single move and must not outlast it, even when a handler
        // raises.
        drag.holdFrequency = drag.holdGain = false;
        throw;
    }
    drag.holdFrequency = drag.holdGain = false;
    // Tested again after the call, as a handler may have cancelled the drag meanwhile.
    if (drag.active && drag.kind == EditKind::BandDrag)
        ShowEditReadout(uc, { EditItem::Kind::Band, drag.index });
    // Comes after the release was handled, so the marker is back in place when EditEnd is raised
    // and the focus ring is placed.
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::BandDrag);
}

void BracketedQHandleMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    // A Q drag edits the selected band, so the bracket is opened for Sel_Band and not for Index.
    if (action == MouseAction::Down && Button == 1 && !uc.Editing.drag.active)
        BeginDrag(uc, EditKind::QDrag, uc.Sel_Band);
    QHandleMouse(uc, action, Index, Button, Shift, X, Y);
    if (uc.Editing.drag.active && uc.Editing.drag.kind == EditKind::QDrag)
        ShowEditReadout(uc, { EditItem::Kind::Band, uc.Editing.drag.index });
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::QDrag);
}

void BracketedEdgeMarkerMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    // Opened before the press is passed on, because the press itself raises HLPOUT and that report
    // belongs inside the bracket.
    if (action == MouseAction::Down && Button == 1 && !uc.Editing.drag.active)
        BeginDrag(uc, EditKind::EdgeDrag, Index);
    EdgeMarkerMouse(uc, action, Index, Button, Shift, X, Y);
    if (uc.Editing.drag.active && uc.Editing.drag.kind == EditKind::EdgeDrag)
        ShowEditReadout(uc, { EditItem::Kind::Edge, uc.Editing.drag.index });
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::EdgeDrag);
}

}
