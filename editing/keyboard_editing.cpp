/*
 * Turns key presses into focus moves, edits of the focused marker, a menu request or the
 * cancelling of a drag. ControlKey decides in a fixed order: an active drag takes the key first,
 * then Tab, then the focused item must still be on show, then the menu keys, and the rest goes to
 * BandKey or EdgeKey. Both make their change inside Bracketed and then refresh the focus ring and
 * the read-out. Editing.focused links the calls: MoveFocus sets it and later keys act on it.
 */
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

// Builds the list anew on each call, so a marker hidden since it took the focus no longer counts.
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
    // The list's size stands for "the focused item is not in the list".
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
        // Stepping back adds count - 1, as position - 1 would wrap below zero in size_t: of 5
        // items, from position 0, (0 + 5 + 4) % 5 gives 4, the last.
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
    // Read before Bracketed runs, so a step starts from these values, and the coordinate the key
    // does not change is stored back as read.
    Single f = uc.Band_F(uc.Set_Index, band);
    Single g = uc.Band_dB(uc.Set_Index, band);
    // In tenths of a dB: from 1.24 dB, Up rounds to 12 tenths, adds 5 and gives 1.7 dB.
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
        // 0 dB where the limits allow it, else the limit nearest to it.
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandPoint(uc, band, f, LimitedGain(0, limits.maximum, limits.minimum)); });
        break;
    case Key::PageUp:
    case Key::PageDown:
        // A key press counts as one wheel notch of the same StoreBandQ.
        Bracketed(uc, band, EditKind::Key, [&] { StoreBandQ(uc, band, key == Key::PageUp ? 1 : -1, fine); });
        break;
    default:
        return;
    }
    PlaceFocusRing(uc);
    ShowEditReadout(uc, { EditItem::Kind::Band, band });
}

void EdgeKey(UserControl1& uc, Integer edge, Key key, bool fine)
{
    // Tested before Bracketed, so a key without a meaning here opens no bracket.
    if (key != Key::Left && key != Key::Right)
        return;
    Bracketed(uc, edge, EditKind::Key, [&] { StepCutoff(uc, edge, key == Key::Right ? 1 : -1, fine); });
    PlaceFocusRing(uc);
    ShowEditReadout(uc, { EditItem::Kind::Edge, edge });
}

}

void ControlKey(UserControl1& uc, Key key, Integer Shift)
{
    // Shift has three uses: finer steps, Tab backwards, and F10 as a menu key.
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
    if (key == Key::Menu || key == Key::F10) {
        // The menu opens beside the focused band's marker.
        if (item.kind == EditItem::Kind::Band && (key == Key::Menu || fine)) {
            const framework::Label& marker = uc.LabelPEQ(item.index);
            // Marker positions are relative to Picture1, so its offset is added; the point is the
            // marker's lower right corner.
            RequestBandMenu(uc, item.index, uc.Picture1.Left() + marker.Left() + marker.Width(), uc.Picture1.Top() + marker.Top() + marker.Height());
        }
        return;
    }
    if (item.kind == EditItem::Kind::Band)
        BandKey(uc, item.index, key, fine);
    else
        EdgeKey(uc, item.index, key, fine);
}

void ControlFocus(UserControl1& uc, bool focused)
{
    // The focused item is kept when the control loses the focus, so the keys later resume on the
    // same marker.
    uc.Editing.hasFocus = focused;
    PlaceFocusRing(uc);
}

}
