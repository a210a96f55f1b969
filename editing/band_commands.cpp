/*
 * Edits the bands of the current set from menu codes and double-clicks on the canvas. Changes to a
 * band run inside Bracketed, so a host sees EditBegin, then the reports and the redraw, then
 * EditEnd. Indexes are checked against the bands in use before the bracket opens, and the band to
 * edit is fixed by then too, so a handler that moves the selection does not redirect the edit.
 * Asking for a band's menu changes nothing and so has no bracket.
 */
#include "editing/band_commands.h"

#include "editing/drag_common.h"
#include "editing/edit_actions.h"
#include "editing/edit_steps.h"
#include "editing/inverse_mappings.h"
#include "vandrel/Model.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/grid.h"
#include "view/plotting.h"

#include <algorithm>
#include <string>

namespace vandrel {

namespace {

// What a band's PEQOUT reports after a command changed it.
void ReportBand(UserControl1& uc, Integer band)
{
    // PEQOUT takes its arguments by reference; these locals keep what a handler assigns there out
    // of the stored band.
    Integer reportedIndex = band;
    Single F = uc.Band_F(uc.Set_Index, band), Q = uc.Band_Q(uc.Set_Index, band), dB = uc.Band_dB(uc.Set_Index, band);
    Integer type = uc.Band_Type(uc.Set_Index, band);
    RaisePEQOUT(uc, reportedIndex, F, Q, dB, type);
}

void Redraw(UserControl1& uc)
{
    // Set before DrawCurve, because the redraw is what carries out a pending marker placement.
    uc.Markers_Dirty = -1;
    Integer band = uc.Sel_Band;
    DrawCurve(uc, band);
    PlaceShownMarkers(uc);
    PlaceFocusRing(uc);
}

// Band `band` leaves; the later ones move down a place, the count drops and
// the selection stays on the band it was on (or the one that took the
// deleted one's place).
void DeleteBand(UserControl1& uc, Integer band)
{
    const Integer set = uc.Set_Index;
    // Goes upwards so that a place is read before it is overwritten. With 5 bands and band 2
    // leaving, 3 is copied to 2 and 4 to 3; place 4 keeps its old values but falls outside the new
    // count.
    for (Integer b = band; b + 1 < uc.Band_Count; ++b) {
        uc.Band_F(set, b) = uc.Band_F(set, b + 1);
        uc.Band_Q(set, b) = uc.Band_Q(set, b + 1);
        uc.Band_dB(set, b) = uc.Band_dB(set, b + 1);
        uc.Band_Type(set, b) = uc.Band_Type(set, b + 1);
        uc.Band_Off(set, b) = uc.Band_Off(set, b + 1);
    }
    uc.Band_Count = static_cast<Integer>(uc.Band_Count - 1);
    // With band 4 selected and band 2 leaving, the selection becomes 3, the same band at its new
    // place.
    if (uc.Sel_Band > band)
        uc.Sel_Band = static_cast<Integer>(uc.Sel_Band - 1);
    // Needed when the selected band was the last: of 5 bands with 4 selected and deleted, 4 is
    // clamped to 3. The inner max keeps the upper bound at 0 when no band is left, as std::clamp
    // needs its bounds in order.
    uc.Sel_Band = std::clamp<Integer>(uc.Sel_Band, 0, std::max<Integer>(0, static_cast<Integer>(uc.Band_Count - 1)));
    // Comes after the clamp, since the focus falls back on Sel_Band; with no band left it is
    // cleared.
    if (uc.Editing.focused.kind == EditItem::Kind::Band && uc.Editing.focused.index >= uc.Band_Count)
        uc.Editing.focused = uc.Band_Count > 0 ? EditItem { EditItem::Kind::Band, uc.Sel_Band } : EditItem {};
    // The hovered index may now name another band.
    uc.Editing.hovered = {};
    uc.PropertyChanged("EQ_Number");
    ShowBandMarkers(uc);
    Redraw(uc);
}

}

void RunBandCommand(UserControl1& uc, Integer code)
{
    // Checked before the band, so a code out of range raises even when no band is in use.
    if (code < 0 || code >= model::BandCommandCount)
        framework::Raise(framework::ErrorNumber::InvalidPropertyValue,
            "BandCommand must lie in 0 .. " + std::to_string(model::BandCommandCount - 1) + "; " + std::to_string(code) + " was refused");
    const Integer band = uc.Sel_Band;
    if (code == model::NoBandCommand || band < 0 || band >= std::min<Integer>(uc.Band_Count, model::MaxBands))
        return;
    // Leaves before Bracketed because ResetBandGain opens a bracket of its own; inside this one
    // the host would get two nested pairs.
    if (code == model::ResetGainBandCommand) {
        ResetBandGain(uc, band);
        return;
    }
    Bracketed(uc, band, EditKind::Command, [&] {
        const Integer set = uc.Set_Index;
        switch (code) {
        case model::ToggleBandCommand:
            // Any nonzero value counts as off, and the toggle stores exactly True or False.
            uc.Band_Off(set, band) = uc.Band_Off(set, band) != 0 ? framework::False : framework::True;
            DimSwitchedOffMarkers(uc);
            ReportBand(uc, band);
            Redraw(uc);
            ShowEditReadout(uc, { EditItem::Kind::Band, band });
            break;
        case model::DeleteBandCommand:
            DeleteBand(uc, band);
            // What it read out may have been the band that left.
            HideReadout(uc);
            break;
        default:
            // The type is the code's distance from TypeBandCommand, which itself stores 0, so the
            // type codes must follow the order of the stored type values.
            uc.Band_Type(set, band) = static_cast<Integer>(code - model::TypeBandCommand);
            ReportBand(uc, band);
            Redraw(uc);
            ShowEditReadout(uc, { EditItem::Kind::Band, band });
            break;
        }
    });
}

void AddBandAt(UserControl1& uc, Single canvasX, Single canvasY)
{
    // The count serves as the new band's index below, so a negative one is refused as well as a
    // full list.
    if (uc.Band_Count < 0 || uc.Band_Count >= model::MaxBands)
        return;
    const Integer band = uc.Band_Count;
    // FrequencyAtX expects x measured from the plot's left edge, hence the margin comes off the
    // canvas position first.
    const Single f = std::clamp<Single>(FrequencyAtX(SaturatedSingle(static_cast<double>(canvasX) - uc.Left_Margin), uc.X_Scale),
        model::MinimumFrequency, model::MaximumFrequency);
    const GainLimits limits = BandGainLimits(uc);
    const Single g = LimitedGain(GainAtY(canvasY, uc.Y_Scale, uc.Grid_TopdB), limits.maximum, limits.minimum);
    // EditBegin carries an index equal to the old Band_Count: with 3 bands in use it names band 3,
    // which the count does not yet include.
    Bracketed(uc, band, EditKind::Command, [&] {
        const Integer set = uc.Set_Index;
        uc.Band_F(set, band) = framework::Int(f);
        uc.Band_dB(set, band) = g;
        uc.Band_Q(set, band) = static_cast<Single>(model::AddedBandQ);
        uc.Band_Type(set, band) = static_cast<Integer>(model::BandType::Peaking);
        uc.Band_Off(set, band) = framework::False;
        // Raised after the band's values are stored, and before the selection, the markers and the
        // report that rely on the band being in use.
        uc.Band_Count = static_cast<Integer>(band + 1);
        uc.Sel_Band = band;
        uc.Editing.focused = { EditItem::Kind::Band, band };
        uc.PropertyChanged("EQ_Number");
        ShowBandMarkers(uc);
        ReportBand(uc, band);
        Redraw(uc);
        // The read-out names the new band, not the curve the click was on.
        ShowEditReadout(uc, { EditItem::Kind::Band, band });
    });
}

void ResetBandGain(UserControl1& uc, Integer band)
{
    if (band < 0 || band >= std::min<Integer>(uc.Band_Count, model::MaxBands))
        return;
    const GainLimits limits = BandGainLimits(uc);
    Bracketed(uc, band, EditKind::Command, [&] {
        SelectBand(uc, band);
        // StoreBandPoint reports and redraws by itself. The frequency goes back unchanged, and 0
        // dB is moved to the nearest limit if it lies outside them: limits of 3 to 12 give 3.
        StoreBandPoint(uc, band, uc.Band_F(uc.Set_Index, band), LimitedGain(0, limits.maximum, limits.minimum));
    });
    PlaceFocusRing(uc);
    ShowEditReadout(uc, { EditItem::Kind::Band, band });
}

void RequestBandMenu(UserControl1& uc, Integer band, Single x, Single y)
{
    if (band < 0 || band >= std::min<Integer>(uc.Band_Count, model::MaxBands))
        return;
    Integer reportedIndex = band;
    Single reportedX = x, reportedY = y;
    if (uc.Events)
        uc.Events->ContextMenu(reportedIndex, reportedX, reportedY);
}

void CanvasMouse(UserControl1& uc, framework::MouseAction action, Integer, Integer button, Integer, Single x, Single y)
{
    // A double-click during a drag is ignored, which keeps a second edit from opening inside the
    // drag's bracket.
    if (action == framework::MouseAction::DoubleClick && button == 1 && !uc.Editing.drag.active)
        AddBandAt(uc, x, y);
}

}
