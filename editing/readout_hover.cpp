// The read-out under the pointer, while ShowReadout is on.

#include "editing/keyboard_editing.h"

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

// Compares addresses, since controls of different arrays can share an index. Exists comes first so
// that the array is not asked for an element it lacks; a null control gives false.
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
    // Written as a negated "inside" test so that a NaN coordinate counts as outside too. The left
    // and top edges belong to the canvas, the right and bottom ones do not.
    if (!(canvasX >= 0 && canvasX < uc.Picture1.Width() && canvasY >= 0 && canvasY < uc.Picture1.Height())) {
        HideReadout(uc);
        uc.Editing.hovered = {};
        PlaceHighlights(uc);
        return;
    }
    Single cx = static_cast<Single>(canvasX), cy = static_cast<Single>(canvasY);
    // Stays empty over a Q handle: the handle reads out the selected band below but is not itself
    // a hovered item.
    EditItem hovered;
    if (IsElementOf(uc.LabelPEQ, hit))
        hovered = { EditItem::Kind::Band, hit->Index() };
    else if (IsElementOf(uc.LabelHLP, hit))
        hovered = { EditItem::Kind::Edge, hit->Index() };
    uc.Editing.hovered = hovered;
    PlaceHighlights(uc);
    // The hovered item is settled before this point, so it stands even when the read-out fails.
    try {
        // -1 means that no band is under the pointer, as 0 may be a real index.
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
            // FrequencyAtX measures from the 20 Hz line, so the margin comes off first: a pointer
            // at canvasX = Left_Margin reads 20 Hz.
            Single F = FrequencyAtX(SaturatedSingle(canvasX - uc.Left_Margin), uc.X_Scale);
            ShowReadoutAt(uc, CurveReadoutText(F, ResponseAt(uc, F)), cx, cy);
        }
    } catch (const framework::RuntimeError&) {
        // Tables a host left unplottable have nothing to read out.
        HideReadout(uc);
    }
}

}
