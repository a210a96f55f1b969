#include "editing/band_drag.h"

#include "editing/drag_common.h"
#include "editing/inverse_mappings.h"
#include "vandrel/Model.h"
#include "view/curve.h"
#include "view/geometry.h"
#include "view/plotting.h"

namespace vandrel {

namespace {

// Hides the marker at (Left_Margin, 0), where the pointer positions it
// receives are canvas positions less Left_Margin, and hides the Q marks.
void ParkMarker(UserControl1& uc, framework::Label& marker)
{
    marker.SetLeft(uc.Left_Margin);
    marker.SetTop(0);
    marker.SetVisible(false);
    uc.Shape2(0).SetVisible(false);
    uc.Shape2(1).SetVisible(false);
    uc.Image2(0).SetVisible(false);
    uc.Image2(1).SetVisible(false);
}

}

void BandMarkerMouseDown(UserControl1& uc, Integer Index, Integer Button, Integer, Single, Single)
{
    if (Button != 1)
        return;
    uc.Sel_Band = Index;
    // The host's handler gets its own copy of the index, so what it assigns
    // there cannot send the rest of the press to another marker.
    Integer reportedIndex = Index;
    RaisePEQOUT(uc, reportedIndex, uc.Band_F(uc.Set_Index, Index), uc.Band_Q(uc.Set_Index, Index),
        uc.Band_dB(uc.Set_Index, Index), uc.Band_Type(uc.Set_Index, Index));

    ParkMarker(uc, uc.LabelPEQ(Index));
    uc.Picture1.SetMousePointer(SizeAllPointer);
}

void BandMarkerMouseMove(UserControl1& uc, Integer Index, Integer, Integer, Single X, Single Y)
{
    if (uc.Picture1.MousePointer() != SizeAllPointer)
        return;

    Single& F = uc.Band_F(uc.Set_Index, Index);
    if (uc.Editing.drag.holdFrequency) {
        F = uc.Editing.drag.F;
    } else {
        Single f = FrequencyAtX(X, uc.X_Scale);
        if (f < model::MinimumFrequency)
            f = model::MinimumFrequency;
        if (f > model::MaximumFrequency)
            f = model::MaximumFrequency;
        F = framework::Int(f);
    }

    Single g = uc.Editing.drag.dB;
    if (!uc.Editing.drag.holdGain) {
        g = GainAtY(Y, uc.Y_Scale, uc.Grid_TopdB);
        const GainLimits limits = BandGainLimits(uc);
        if (g > limits.maximum)
            g = limits.maximum;
        if (g < limits.minimum)
            g = limits.minimum;
    }
    uc.Band_dB(uc.Set_Index, Index) = g;

    Integer reportedIndex = Index;
    Single reportedGain = g;
    RaisePEQOUT(uc, reportedIndex, F, uc.Band_Q(uc.Set_Index, Index), reportedGain, uc.Band_Type(uc.Set_Index, Index));

    framework::Label& marker = uc.LabelPEQ(Index);
    bool parked = !marker.Visible() && marker.Left() == uc.Left_Margin && marker.Top() == 0;
    Integer band = Index;
    DrawCurve(uc, band);

    // A placement left pending by a property set while Draw_Enble was off
    // makes this redraw put the dragged marker back at its band and show the
    // Q marks. Park it again: the pointer arrives relative to the marker, and
    // the band would otherwise stop following the pointer's position.
    if (parked && uc.Picture1.MousePointer() == SizeAllPointer && (marker.Left() != uc.Left_Margin || marker.Top() != 0))
        ParkMarker(uc, marker);
}

void BandMarkerMouseUp(UserControl1& uc, Integer Index, Integer, Integer, Single, Single)
{
    if (uc.Picture1.MousePointer() != SizeAllPointer)
        return;
    uc.Picture1.SetMousePointer(DefaultPointer);

    PlaceBandMarker(uc, Index);
    uc.LabelPEQ(Index).SetVisible(true);
    PlaceQMarks(uc, Index);
    uc.Shape2(0).SetBorderColor(uc.Number_BackColor);
    uc.Shape2(1).SetBorderColor(uc.Number_BackColor);
    uc.Shape2(0).SetVisible(true);
    uc.Shape2(1).SetVisible(true);
    uc.Image2(0).SetVisible(true);
    uc.Image2(1).SetVisible(true);
}

void BandMarkerMouse(UserControl1& uc, framework::MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    switch (action) {
    case framework::MouseAction::Down:
        BandMarkerMouseDown(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Move:
        BandMarkerMouseMove(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Up:
        BandMarkerMouseUp(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::DoubleClick:
        break;
    }
}

}
