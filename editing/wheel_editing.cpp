// The wheel over a band marker, the Q handles or an edge marker: whole
// notches step the Q or the cutoff, each notch one bracketed edit.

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
    ShowEditReadout(uc, item);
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

}
