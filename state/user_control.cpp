/*
 * Builds the control's tree of child elements and connects it for input. The elements sit on the
 * control's surface or on Picture1, the message queue passes to the mouse router, and the
 * listeners hold a reference to the control. Their handlers are still null here, so input that
 * reaches a listener does nothing until they are set.
 */
#include "state/user_control.h"

#include <memory>

namespace vandrel {

using vandrel::framework::Font;
using vandrel::framework::ImageBox;
using vandrel::framework::Label;
using vandrel::framework::Shape;

namespace {

// Character cells of the design fonts; labels size themselves by them.
const Font MarkerFont { "宋体", 12, 134, 120, 240 };
// The cell follows the size: 9 points at 20 twips each are 180, and the width is half of that.
// Changing the size alone would leave labels measured for the old font.
const Font AxisFont { "新宋体", 9, 134, 90, 180 };
const Font DefaultFont { "宋体", 9, 134, 90, 180 };

// The high bit marks a system colour: the low byte is then an index, here 8, and not the red part
// of an RGB value.
constexpr OleColor SystemWindowText = 0x80000008;
constexpr OleColor SystemHighlightText = 0x8000000E;
constexpr OleColor SystemMenuText = 0x80000007;
constexpr OleColor SystemWindowFrame = 0x80000006;
constexpr OleColor SystemButtonFace = 0x8000000F;

}

// Members are built in the order the class declares them, whatever the order here, and later ones
// take earlier ones: Picture1 needs UserControl, and Queue needs Router. LabelHLP's L and H follow
// the edge tables, where edge 0 is the low-pass.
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
    , FocusRing("FocusRing", Picture1, 0, 0, 0, 0, 0x00FFFFFF, false)
    , Readout("Readout", Picture1, 0, 0, "", 0x00FFFFFF, DefaultFont, false)
    , HoverHighlight("HoverHighlight", Picture1, 0, 0, 0, 0, 0x00FFFFFF, false)
    , SelectionHighlight("SelectionHighlight", Picture1, 0, 0, 0, 0, 0x00FFFFFF, false)
    , Router(UserControl)
    , Queue(Router)
    , BandMarkerListener(*this)
    , EdgeMarkerListener(*this)
    , QHandleListener(*this)
    , CanvasListener(*this)
    , KeyboardListener(*this)
{
    FocusRing.SetStyle(framework::BorderStyle::Dot);
    // Every foreground colour starts as a default (ColourDefaults); the
    // ring, the read-out and the outlines have no colour of the host's.
    // Elements loaded later copy element 0's.
    LabelPEQ(0).SetKeepsContrast(true);
    LabelHLP(0).SetKeepsContrast(true);
    // Element 1 exists from the start and is not loaded from element 0, so it needs its own call.
    LabelHLP(1).SetKeepsContrast(true);
    Shape2(0).SetKeepsContrast(true);
    Shape2(1).SetKeepsContrast(true);
    LabelF(0).SetKeepsContrast(true);
    LabeldB(0).SetKeepsContrast(true);
    FocusRing.SetKeepsContrast(true);
    Readout.SetKeepsContrast(true);
    HoverHighlight.SetKeepsContrast(true);
    SelectionHighlight.SetKeepsContrast(true);
    // Marker text moves with its marker, between pixels where it can.
    LabelPEQ(0).SetFloats(true);
    LabelHLP(0).SetFloats(true);
    LabelHLP(1).SetFloats(true);
    Router.keyboard = &KeyboardListener;
    // Elements loaded later are copies of element 0 and inherit its listener.
    LabelPEQ.SetListener(&BandMarkerListener);
    LabelHLP.SetListener(&EdgeMarkerListener);
    Image2.SetListener(&QHandleListener);

    // The callbacks capture this, which stays valid because the class can be neither copied nor
    // moved. Site starts null and may be set later, so it is tested at each call.
    Picture1.onMousePointerChanged = [this](Integer shape) {
        if (Site)
            Site->PointerShapeChanged(shape);
    };
    Router.onHandlerError = [this](const framework::RuntimeError& error) {
        if (Site)
            Site->HandlerError(error);
    };
}

}
