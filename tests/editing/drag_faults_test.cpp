// Scales of zero, pointers far off the canvas and run-time errors inside the
// handlers: nothing may escape to the container, and the control goes on.

#include "drag_fixture.h"
#include "view/grid.h"

#include <limits>

using namespace vandrel;
using namespace vandrel::testing;

namespace {

class DragFaults : public DragTest {
protected:
    // Input straight to one element, relative to it, as a container that
    // does its own hit-testing would send it.
    void DragElement(vandrel::framework::Control& element, Single x, Single y)
    {
        uc.PostMouseTo(element, MouseAction::Down, 1, 1, 1, 0);
        uc.PostMouseTo(element, MouseAction::Move, x, y, 1, 0);
        uc.PostMouseTo(element, MouseAction::Up, x, y, 1, 0);
        uc.DispatchPending();
    }

    void ExpectSaneTables()
    {
        Single F = uc.Band_F(0, 1);
        EXPECT_TRUE(F >= 20 && F <= 20000 && F == std::floor(F)) << F;
        Single dB = uc.Band_dB(0, 1);
        EXPECT_TRUE(dB >= uc.Drag_dB_Min && dB <= uc.Drag_dB_Max) << dB;
        Single Q = uc.Band_Q(0, 1);
        EXPECT_TRUE(Q >= 0.4f && Q <= 20) << Q;
        Single cutoff = uc.Edge_F(0, 0);
        EXPECT_TRUE(cutoff >= 20 && cutoff <= 20000 && cutoff == std::floor(cutoff)) << cutoff;
    }
};

}

TEST_F(DragFaults, ZeroScalesAndFarPointersStoreValuesWithinTheLimits)
{
    struct Canvas {
        const char* name;
        Single width, height;
    };
    const Single far[][2] = {
        { 0, 0 },
        { 1e6f, 1e6f },
        { -1e6f, -1e6f },
        { 3e38f, -3e38f },
        { -3e38f, 3e38f },
        { 1e-30f, -1e-30f },
    };
    // 760 x 360 leaves a canvas 400 wide and 0 high: both scales are 0.
    for (Canvas canvas : { Canvas { "zero scales", 760, 360 }, Canvas { "design size", UserControl1::DesignWidth, UserControl1::DesignHeight } }) {
        SCOPED_TRACE(canvas.name);
        uc.UserControl.SetSize(canvas.width, canvas.height);
        Resize(uc);
        if (canvas.width == 760) {
            EXPECT_EQ(uc.X_Scale, 0);
            EXPECT_EQ(uc.Y_Scale, 0);
        }
        for (const auto& point : far) {
            SCOPED_TRACE(::testing::Message() << point[0] << ", " << point[1]);
            uc.Sel_Band = 1;
            DragElement(uc.LabelPEQ(1), point[0], point[1]);
            DragElement(uc.Image2(1), point[0], point[1]);
            DragElement(uc.LabelHLP(0), point[0], point[1]);
            ExpectSaneTables();
        }
    }
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
}

TEST_F(DragFaults, NonFiniteInputFromTheContainerIsTamed)
{
    const Single nan = std::numeric_limits<Single>::quiet_NaN();
    const Single infinity = std::numeric_limits<Single>::infinity();
    uc.Sel_Band = 1;
    DragElement(uc.LabelPEQ(1), nan, infinity);
    DragElement(uc.Image2(0), -infinity, nan);
    DragElement(uc.LabelHLP(0), infinity, nan);
    ExpectSaneTables();
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(DragFaults, AnErrorInsideAHandlerGoesToTheSiteAndTheControlGoesOn)
{
    // The host zeroes the Q of the band being pressed: the redraw of the
    // move divides by it, and so does the placement of the Q marks.
    host.onPEQOUT = [&](Integer&, Single&, Single& Q, Single&, Integer&) {
        if (host.peqout.size() == 1)
            Q = 0;
    };
    Point centre = CentreOf(uc.LabelPEQ(1));
    Press(centre.x, centre.y);
    Move(XOf(1000.5), YOf(0));
    Release(XOf(1000.5), YOf(0));
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0], vandrel::framework::ErrorNumber::DivisionByZero);
    EXPECT_EQ(host.errors[1], vandrel::framework::ErrorNumber::DivisionByZero);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_TRUE(uc.LabelPEQ(1).Visible()) << "the marker was placed before the Q marks failed";

    uc.Band_Q(0, 1) = 10;
    host.onPEQOUT = nullptr;
    centre = CentreOf(uc.LabelPEQ(1));
    Press(centre.x, centre.y);
    Move(XOf(2000.5), YOf(0));
    Release(XOf(2000.5), YOf(0));
    EXPECT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(uc.Band_F(0, 1), 2000);
    EXPECT_TRUE(uc.Shape2(0).Visible());
}
