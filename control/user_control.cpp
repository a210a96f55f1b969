/*
 * Builds the control and gives it its starting state in two stages. The constructor creates the
 * child controls and connects the mouse listeners and the callbacks to the host. Initialize then
 * works on those children: it sizes the handle images, loads the remaining band markers, fills the
 * parameter tables and finally draws the grid and the curve. Resize passes the control on to a
 * free function.
 */
#include "control/user_control.h"

#include "editing/band_drag.h"
#include "editing/edge_drag.h"
#include "editing/q_drag.h"
#include "response/sweep.h"
#include "view/grid.h"

#include <string>

namespace vandrel {

using framework::Font;
using framework::ImageBox;
using framework::Label;
using framework::Shape;

namespace {

// Character cells of the design fonts; labels size themselves by them.
const Font MarkerFont { "宋体", 12, 134, 120, 240 };
const Font AxisFont { "新宋体", 9, 134, 90, 180 };
const Font DefaultFont { "宋体", 9, 134, 90, 180 };

// In an OLE colour the high bit marks a system colour and the low byte is its index: 0x8000000F is
// index 15, the button face. The other colours here are plain 0x00BBGGRR values.
constexpr OleColor SystemWindowText = 0x80000008;
constexpr OleColor SystemHighlightText = 0x8000000E;
constexpr OleColor SystemMenuText = 0x80000007;
constexpr OleColor SystemWindowFrame = 0x80000006;
constexpr OleColor SystemButtonFace = 0x8000000F;

}

// Members are built in the order the class declares them, whatever the order of this list.
// UserControl and Picture1 must stay declared ahead of the children that take them as parent, and
// Router ahead of Queue.
UserControl1::UserControl1()
    : UserControl(DesignWidth, DesignHeight, SystemButtonFace)
    , Picture1("Picture1", UserControl, 360, 0, 9135, 3135, SystemWindowText)
    , LabelPEQ(std::make_unique<Label>("LabelPEQ", Picture1, 4320, 1080, "1", 0x00FFFFFF, MarkerFont, false))
    , LabelHLP(std::make_unique<Label>("LabelHLP", Picture1, 1560, 1680, "L", SystemHighlightText, MarkerFont, false),
          std::make_unique<Label>("LabelHLP", Picture1, 2160, 1080, "H", SystemHighlightText, MarkerFont, false))
    , Shape2(std::make_unique<Shape>("Shape2", Picture1, 6600, 2040, 135, 135, 0x000000FF, false),
          std::make_unique<Shape>("Shape2", Picture1, 6840, 2040, 135, 135, 0x00FF00FF, false))
    , Image2(std::make_unique<ImageBox>("Image2", Picture1, 240, 1200, 495, 375, false),
          std::make_unique<ImageBox>("Image2", Picture1, 360, 1920, 495, 495, false))
    , LabelF(std::make_unique<Label>("LabelF", UserControl, 1800, 3360, "F", SystemMenuText, AxisFont, true))
    , LabeldB(std::make_unique<Label>("LabeldB", UserControl, 2280, 3360, "dB", SystemWindowFrame, DefaultFont, true))
    , Image1("Image1", UserControl, 120, 2160, 615, 375, false)
    , Router(UserControl)
    , Queue(Router)
    , m_bandMarkerMouse(*this, &BandMarkerMouse)
    , m_edgeMarkerMouse(*this, &EdgeMarkerMouse)
    , m_qHandleMouse(*this, &QHandleMouse)
{
    // Elements loaded later are copies of element 0 and inherit its listener.
    LabelPEQ.SetListener(&m_bandMarkerMouse);
    LabelHLP.SetListener(&m_edgeMarkerMouse);
    Image2.SetListener(&m_qHandleMouse);

    // Site is tested when the callback runs, not now: it is still null here and the host may set
    // it later. Capturing this is sound because the class cannot be copied.
    Picture1.onMousePointerChanged = [this](Integer shape) {
        if (Site)
            Site->PointerShapeChanged(shape);
    };
    Router.onHandlerError = [this](const framework::RuntimeError& error) {
        if (Site)
            Site->HandlerError(error);
    };
}

void UserControl1::Initialize()
{
    Draw_Enble = -1;

    // The images take over the size of their shapes: Image2(0) shrinks from its design size of 495
    // x 375 to 135 x 135.
    Image2(0).SetWidth(Shape2(0).Width());
    Image2(0).SetHeight(Shape2(0).Height());
    Image2(1).SetWidth(Shape2(1).Width());
    Image2(1).SetHeight(Shape2(1).Height());

    // Element 0 already exists with the caption "1", so the loop starts at 1 and the last one,
    // element 14, is captioned "15". An element must be loaded before it can be given a caption.
    for (int j = 1; j <= 14; ++j) {
        LabelPEQ.Load(j);
        LabelPEQ(j).SetCaption(std::to_string(j + 1));
    }

    Edge_Min(0, 0) = 20;
    Edge_Max(0, 0) = 20000;
    Edge_Min(0, 1) = 20;
    Edge_Max(0, 1) = 20000;

    for (int k = 0; k < ParameterSets; ++k) {
        Edge_F(k, 0) = 10000;
        Edge_Type(k, 0) = 0;
        Edge_On(k, 0) = 0;
        Edge_F(k, 1) = 100;
        Edge_Type(k, 1) = 0;
        Edge_On(k, 1) = 0;
    }

    for (int k = 0; k < ParameterSets; ++k) {
        for (int i = 0; i < Bands; ++i) {
            // Spreads the bands out evenly: band 0 starts at 100 and band 5 at 600. All columns
            // are filled, although Band_Count below starts at 6.
            Band_F(k, i) = static_cast<Single>((i + 1) * 100);
            Band_Q(k, i) = 10;
            Band_dB(k, i) = 0;
            Band_Type(k, i) = 0;
        }
    }

    Left_Margin = 100;
    Drag_dB_Max = 12;
    Drag_dB_Min = -24;
    Set_Index = 0;
    Band_Count = 6;
    Markers_Dirty = -1;

    Curve_BackColor = RGB(255, 0, 0);
    Net_BackColor = RGB(150, 150, 150);
    Number_BackColor = RGB(255, 255, 255);

    // Drawing comes last, when the tables, ranges and colours set above hold their starting
    // values.
    DrawGrid(*this, Net_BackColor);
    Integer band = 0;
    DrawCurve(*this, band);
}

void UserControl1::Resize()
{
    // The qualification is needed: a plain Resize would find this member, which takes no argument,
    // and hide the free function.
    vandrel::Resize(*this);
}

}
