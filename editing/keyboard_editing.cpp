#include "editing/keyboard_editing.h"

#include "editing/band_drag.h"
#include "editing/drag_common.h"
#include "editing/edge_drag.h"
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

// Runs an edit between EditBegin and EditEnd; EditEnd comes also when the
// edit raises, so a host's bracket is always closed.
template<typename Edit>
void Bracketed(UserControl1& uc, Integer index, EditKind kind, Edit&& edit)
{
    RaiseEditBegin(uc, index, kind);
    try {
        edit();
    } catch (...) {
        RaiseEditEnd(uc, index, kind);
        throw;
    }
    RaiseEditEnd(uc, index, kind);
}

// Selects the band as a host's EQ_Index put does: its marker and the Q
// marks move at the next redraw.
void SelectBand(UserControl1& uc, Integer band)
{
    uc.Sel_Band = band > uc.Band_Count ? uc.Band_Count : band;
    uc.Markers_Dirty = -1;
}

void StoreBandQ(UserControl1& uc, Integer band, int32_t notches, bool fine)
{
    SelectBand(uc, band);
    Single& Q = uc.Band_Q(uc.Set_Index, uc.Sel_Band);
    Q = SteppedQ(Q, notches, fine);
    ReportSelectedBandQ(uc);
}

// Stores a band's frequency and gain and reports them as a band drag's move
// does: PEQOUT with copies of the index and the gain, then the redraw.
void StoreBandPoint(UserControl1& uc, Integer band, Single f, Single g)
{
    Single& F = uc.Band_F(uc.Set_Index, band);
    F = f;
    uc.Band_dB(uc.Set_Index, band) = g;
    Integer reportedIndex = band;
    Single reportedGain = g;
    RaisePEQOUT(uc, reportedIndex, F, uc.Band_Q(uc.Set_Index, band), reportedGain, uc.Band_Type(uc.Set_Index, band));
    uc.Markers_Dirty = -1;
    Integer redrawn = band;
    DrawCurve(uc, redrawn);
}

// Stores a cutoff and reports it as an edge drag's move does: HLPOUT with
// copies, then the redraw.
void StoreCutoff(UserControl1& uc, Integer edge, Single cutoff)
{
    uc.Edge_F(uc.Set_Index, edge) = cutoff;
    Integer reportedIndex = edge;
    Single reportedCutoff = cutoff;
    RaiseHLPOUT(uc, reportedIndex, reportedCutoff);
    DrawCurve(uc, uc.Sel_Band);
    PlaceEdgeMarker(uc, edge);
}

void StepCutoff(UserControl1& uc, Integer edge, int32_t notches, bool fine)
{
    Single f = uc.Edge_F(uc.Set_Index, edge);
    StoreCutoff(uc, edge, SteppedCutoff(f, notches, fine, uc.Edge_Min(uc.Set_Index, edge), uc.Edge_Max(uc.Set_Index, edge)));
}

void Wheel(UserControl1& uc, EditItem item, Integer shift, double delta)
{
    EditingState& editing = uc.Editing;
    if (!(item == editing.wheelItem))
        editing.wheelRemainder = 0;
    editing.wheelItem = item;
    int32_t notches = TakeWheelNotches(editing.wheelRemainder, delta);
    if (notches == 0)
        return;
    bool fine = (shift & framework::ShiftMask) != 0;
    // Selected before the bracket opens, so a host reads the band's values
    // through the band properties there.
    if (item.kind == EditItem::Kind::Band)
        SelectBand(uc, item.index);
    Bracketed(uc, item.index, EditKind::Wheel, [&] {
        if (item.kind == EditItem::Kind::Band)
            StoreBandQ(uc, item.index, notches, fine);
        else
            StepCutoff(uc, item.index, notches, fine);
    });
    PlaceFocusRing(uc);
}

// The items Tab cycles through: the visible band markers in index order,
// then "L", then "H" when shown.
std::vector<EditItem> FocusableItems(const UserControl1& uc)
{
    std::vector<EditItem> items;
    uc.LabelPEQ.ForEach([&](const framework::Label& marker) {
        if (marker.Visible())
            items.push_back({ EditItem::Kind::Band, marker.Index() });
    });
    uc.LabelHLP.ForEach([&](const framework::Label& marker) {
        if (marker.Visible())
            items.push_back({ EditItem::Kind::Edge, marker.Index() });
    });
    return items;
}

bool Focusable(const UserControl1& uc, const EditItem& item)
{
    for (const EditItem& candidate : FocusableItems(uc)) {
        if (candidate == item)
            return true;
    }
    return false;
}

void MoveFocus(UserControl1& uc, int direction)
{
    std::vector<EditItem> items = FocusableItems(uc);
    EditItem& focused = uc.Editing.focused;
    if (items.empty()) {
        focused = {};
        PlaceFocusRing(uc);
        return;
    }
    size_t position = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == focused)
            position = i;
    }
    if (position == items.size()) {
        // With nothing focused the selected band comes first.
        EditItem selected { EditItem::Kind::Band, uc.Sel_Band };
        focused = Focusable(uc, selected) ? selected : items.front();
    } else {
        size_t count = items.size();
        focused = items[(position + count + (direction < 0 ? count - 1 : 1)) % count];
    }
    if (focused.kind == EditItem::Kind::Band && focused.index != uc.Sel_Band) {
        SelectBand(uc, focused.index);
        DrawCurve(uc, uc.Sel_Band);
    }
    PlaceFocusRing(uc);
}

void BandKey(UserControl1& uc, Integer band, Key key, bool fine)
{
    if (uc.Sel_Band != band)
        SelectBand(uc, band);
    Single f = uc.Band_F(uc.Set_Index, band);
    Single g = uc.Band_dB(uc.Set_Index, band);
    int32_t gainStep = fine ? 1 : 5;
    const GainLimits limits = BandGainLimits(uc);
    switch (key) {
    case Key::Right:
    case Key::Left:
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandPoint(uc, band, SteppedFrequency(f, key == Key::Right ? 1 : -1, fine), g); });
        break;
    case Key::Up:
    case Key::Down:
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandPoint(uc, band, f, SteppedGain(g, key == Key::Up ? gainStep : -gainStep, limits.maximum, limits.minimum)); });
        break;
    case Key::Home:
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandPoint(uc, band, f, LimitedGain(0, limits.maximum, limits.minimum)); });
        break;
    case Key::PageUp:
    case Key::PageDown:
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandQ(uc, band, key == Key::PageUp ? 1 : -1, fine); });
        break;
    default:
        return;
    }
    PlaceFocusRing(uc);
}

void EdgeKey(UserControl1& uc, Integer edge, Key key, bool fine)
{
    if (key != Key::Left && key != Key::Right)
        return;
    Bracketed(uc, edge, EditKind::Key, [&] { StepCutoff(uc, edge, key == Key::Right ? 1 : -1, fine); });
    PlaceFocusRing(uc);
}

// Opens a drag's bracket at its press and keeps the values Escape restores.
void BeginDrag(UserControl1& uc, EditKind kind, Integer index)
{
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
    drag.set = uc.Set_Index;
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
    EditingState::Drag& drag = uc.Editing.drag;
    if (!drag.active || drag.kind != kind)
        return;
    drag.active = false;
    RaiseEditEnd(uc, drag.index, kind);
    PlaceFocusRing(uc);
}

}

void BandMarkerWheel(UserControl1& uc, Integer Index, Integer Shift, double delta)
{
    Wheel(uc, { EditItem::Kind::Band, Index }, Shift, delta);
}

void QHandleWheel(UserControl1& uc, Integer, Integer Shift, double delta)
{
    Wheel(uc, { EditItem::Kind::Band, uc.Sel_Band }, Shift, delta);
}

void EdgeMarkerWheel(UserControl1& uc, Integer Index, Integer Shift, double delta)
{
    Wheel(uc, { EditItem::Kind::Edge, Index }, Shift, delta);
}

namespace {

template<typename T>
bool IsElementOf(const framework::ControlArray<T>& array, const framework::Control* control)
{
    return control && array.Exists(control->Index()) && &array(control->Index()) == control;
}

}

void ReadoutHover(UserControl1& uc, framework::Control* hit, Single x, Single y)
{
    if (!uc.Editing.showReadout)
        return;
    double canvasX = static_cast<double>(x) - uc.Picture1.Left();
    double canvasY = static_cast<double>(y) - uc.Picture1.Top();
    if (!(canvasX >= 0 && canvasX < uc.Picture1.Width() && canvasY >= 0 && canvasY < uc.Picture1.Height())) {
        HideReadout(uc);
        uc.Editing.hovered = {};
        PlaceHighlights(uc);
        return;
    }
    Single cx = static_cast<Single>(canvasX), cy = static_cast<Single>(canvasY);
    EditItem hovered;
    if (IsElementOf(uc.LabelPEQ, hit))
        hovered = { EditItem::Kind::Band, hit->Index() };
    else if (IsElementOf(uc.LabelHLP, hit))
        hovered = { EditItem::Kind::Edge, hit->Index() };
    uc.Editing.hovered = hovered;
    PlaceHighlights(uc);
    try {
        Integer band = -1;
        if (IsElementOf(uc.LabelPEQ, hit))
            band = hit->Index();
        else if (IsElementOf(uc.Image2, hit))
            band = uc.Sel_Band;
        if (band >= 0) {
            Integer set = uc.Set_Index;
            ShowReadoutAt(uc, BandReadoutText(band, uc.Band_F(set, band), uc.Band_dB(set, band), uc.Band_Q(set, band), uc.Band_Type(set, band)), cx, cy);
        } else if (IsElementOf(uc.LabelHLP, hit)) {
            ShowReadoutAt(uc, EdgeReadoutText(hit->Index(), uc.Edge_F(uc.Set_Index, hit->Index())), cx, cy);
        } else {
            Single F = FrequencyAtX(SaturatedSingle(canvasX - uc.Left_Margin), uc.X_Scale);
            ShowReadoutAt(uc, CurveReadoutText(F, ResponseAt(uc, F)), cx, cy);
        }
    } catch (const framework::RuntimeError&) {
        // Tables a host left unplottable have nothing to read out.
        HideReadout(uc);
    }
}

void ControlKey(UserControl1& uc, Key key, Integer Shift)
{
    bool fine = (Shift & framework::ShiftMask) != 0;
    // During a drag the keyboard only cancels it.
    if (uc.Editing.drag.active) {
        if (key == Key::Escape)
            CancelDrag(uc);
        return;
    }
    if (key == Key::Tab) {
        MoveFocus(uc, fine ? -1 : 1);
        return;
    }
    EditItem item = uc.Editing.focused;
    if (!Focusable(uc, item))
        return;
    if (item.kind == EditItem::Kind::Band)
        BandKey(uc, item.index, key, fine);
    else
        EdgeKey(uc, item.index, key, fine);
}

void ControlFocus(UserControl1& uc, bool focused)
{
    uc.Editing.hasFocus = focused;
    PlaceFocusRing(uc);
}

void CancelDrag(UserControl1& uc)
{
    EditingState::Drag drag = uc.Editing.drag;
    if (!drag.active)
        return;
    uc.Editing.drag.active = false;
    // The rest of the press, up to the release, goes nowhere.
    uc.Router.DropCapture();
    try {
        switch (drag.kind) {
        case EditKind::BandDrag:
            uc.Band_F(drag.set, drag.index) = drag.F;
            uc.Band_Q(drag.set, drag.index) = drag.Q;
            uc.Band_dB(drag.set, drag.index) = drag.dB;
            if (uc.Set_Index == drag.set)
                StoreBandPoint(uc, drag.index, drag.F, drag.dB);
            BandMarkerMouseUp(uc, drag.index, 1, 0, 0, 0);
            break;
        case EditKind::QDrag:
            uc.Band_Q(drag.set, drag.index) = drag.Q;
            if (uc.Set_Index == drag.set) {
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
        case EditKind::Wheel:
        case EditKind::Key:
            break;
        }
    } catch (...) {
        RaiseEditEnd(uc, drag.index, drag.kind);
        throw;
    }
    RaiseEditEnd(uc, drag.index, drag.kind);
    PlaceFocusRing(uc);
}

void BracketedBandMarkerMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    EditingState::Drag& drag = uc.Editing.drag;
    if (action == MouseAction::Down && Button == 1 && !drag.active) {
        BeginDrag(uc, EditKind::BandDrag, Index);
        // Before the press parks the marker: X and Y are relative to it.
        const framework::Label& marker = uc.LabelPEQ(Index);
        drag.pressX = static_cast<double>(marker.Left()) + X;
        drag.pressY = static_cast<double>(marker.Top()) + Y;
        // A band the plot cannot place has no offset to keep.
        drag.offsetX = drag.offsetY = NAN;
        if (uc.Editing.keepGrabOffset != 0 && drag.F > 0) {
            drag.offsetX = drag.pressX - FreqToX(uc, drag.F);
            drag.offsetY = drag.pressY - dBToY(uc, drag.dB);
        }
    }
    bool grabbed = uc.Editing.keepGrabOffset != 0 && drag.active && drag.kind == EditKind::BandDrag && action == MouseAction::Move
        && std::isfinite(drag.offsetX) && std::isfinite(drag.offsetY);
    if (grabbed) {
        // The parked marker puts X at canvas x less Left_Margin.
        double canvasX = static_cast<double>(X) + uc.Left_Margin;
        drag.holdFrequency = canvasX == drag.pressX;
        drag.holdGain = static_cast<double>(Y) == drag.pressY;
        X = SaturatedSingle(static_cast<double>(X) - drag.offsetX);
        Y = SaturatedSingle(static_cast<double>(Y) - drag.offsetY);
    }
    try {
        BandMarkerMouse(uc, action, Index, Button, Shift, X, Y);
    } catch (...) {
        drag.holdFrequency = drag.holdGain = false;
        throw;
    }
    drag.holdFrequency = drag.holdGain = false;
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::BandDrag);
}

void BracketedQHandleMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    if (action == MouseAction::Down && Button == 1 && !uc.Editing.drag.active)
        BeginDrag(uc, EditKind::QDrag, uc.Sel_Band);
    QHandleMouse(uc, action, Index, Button, Shift, X, Y);
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::QDrag);
}

void BracketedEdgeMarkerMouse(UserControl1& uc, MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    if (action == MouseAction::Down && Button == 1 && !uc.Editing.drag.active)
        BeginDrag(uc, EditKind::EdgeDrag, Index);
    EdgeMarkerMouse(uc, action, Index, Button, Shift, X, Y);
    if (action == MouseAction::Up)
        EndDrag(uc, EditKind::EdgeDrag);
}

}
