/*
 * Turns a sideways drag of a Q handle into a new Q for the selected band. The press keeps its X in
 * Drag_X0; a move adds the displacement to the handle's resting position, turns the distance from
 * the marker's centre into a width value and then a Q, and places both marks evenly about the
 * centre. Moves rely on that press and on Image2 standing still until the release, which brings
 * the handles to the marks.
 */
#include "editing/q_drag.h"

#include "editing/drag_common.h"
#include "editing/inverse_mappings.h"
#include "view/curve.h"

namespace vandrel {

using vandrel::framework::ToSingle;

void QHandleMouseDown(UserControl1& uc, Integer, Integer, Integer, Single X, Single)
{
    uc.Picture1.SetMousePointer(SizeEastWestPointer);
    uc.Drag_X0 = X;
}

void ReportSelectedBandQ(UserControl1& uc)
{
    DrawCurve(uc, uc.Sel_Band);

    // Index is Sel_Band itself, so the host can select another band here;
    // a value that names no band marker is not kept.
    Integer selected = uc.Sel_Band;
    RaisePEQOUT(uc, uc.Sel_Band, uc.Band_F(uc.Set_Index, selected), uc.Band_Q(uc.Set_Index, selected),
        uc.Band_dB(uc.Set_Index, selected), uc.Band_Type(uc.Set_Index, selected));
    if (!uc.LabelPEQ.Exists(uc.Sel_Band))
        uc.Sel_Band = selected;
}

void QHandleMouseMove(UserControl1& uc, Integer Index, Integer Button, Integer, Single X, Single)
{
    if (Button != 1)
        return;

    const framework::Label& marker = uc.LabelPEQ(uc.Sel_Band);
    double L = marker.Left();
    double W = marker.Width();
    double c = L + W / 2;
    framework::Shape& leftMark = uc.Shape2(0);
    framework::Shape& rightMark = uc.Shape2(1);

    // The distance from the centre to the inner edge of the moved handle.
    Single d;
    // With the centre at 1100, the right handle at 1600 gives d = 500, e = 1 and Q = 1.4. The left
    // handle's inner edge is its right side, hence the mark's width comes off there.
    if (Index == 1) {
        Single P = SaturatedSingle(static_cast<double>(uc.Image2(1).Left()) + X - uc.Drag_X0);
        d = SaturatedSingle((P - L) - W / 2);
    } else {
        Single P = SaturatedSingle(static_cast<double>(uc.Image2(0).Left()) + X - uc.Drag_X0);
        d = SaturatedSingle(c - P - leftMark.Width());
    }
    // A handle dragged past the centre gives a negative d, which ends at 0.072, the narrowest
    // width and a Q of 20.
    Single e = MarkWidthAt(d);
    uc.Band_Q(uc.Set_Index, uc.Sel_Band) = QFromMarkWidth(e);

    // Placed from e, not from the Q floored to tenths, so the marks follow the pointer without
    // jumping.
    leftMark.SetLeft(ToSingle(c - e * 500.0 - leftMark.Width()));
    rightMark.SetLeft(ToSingle(c + e * 500.0));

    // Last, because the host may change Sel_Band during the report.
    ReportSelectedBandQ(uc);
}

void QHandleMouseUp(UserControl1& uc, Integer, Integer, Integer, Single, Single)
{
    uc.Picture1.SetMousePointer(DefaultPointer);
    uc.Image2(0).SetTop(uc.Shape2(0).Top());
    uc.Image2(0).SetLeft(uc.Shape2(0).Left());
    uc.Image2(1).SetTop(uc.Shape2(1).Top());
    uc.Image2(1).SetLeft(uc.Shape2(1).Left());
}

void QHandleMouse(UserControl1& uc, framework::MouseAction action, Integer Index, Integer Button, Integer Shift, Single X, Single Y)
{
    switch (action) {
    case framework::MouseAction::Down:
        QHandleMouseDown(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Move:
        QHandleMouseMove(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::Up:
        QHandleMouseUp(uc, Index, Button, Shift, X, Y);
        break;
    case framework::MouseAction::DoubleClick:
        break;
    }
}

}
