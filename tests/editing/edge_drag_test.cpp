/*
 * Drags the markers of the two edge filters and checks the cutoff table, the events raised to the
 * host and the marker's place. The press hands the host the table cell and parks the marker, a
 * move stores a whole-Hz cutoff within the limits and reports a copy, and the release puts the
 * marker back from the table.
 */
#include "editing/edge_drag.h"

#include "drag_fixture.h"

using namespace vandrel;
using namespace vandrel::testing;

namespace {

// Both edge filters on, their markers shown at their cutoffs.
class EdgeDrag : public DragTest {
protected:
    // The base class places and shows only the band markers; an edge marker has to be switched on,
    // placed and shown here before a press can hit it.
    void SetUp() override
    {
        DragTest::SetUp();
        for (Integer e = 0; e < 2; ++e) {
            uc.Edge_On(0, e) = -1;
            PlaceEdgeMarker(uc, e);
            uc.LabelHLP(e).SetVisible(true);
        }
    }

    void PressMarker(Integer e, Integer button = 1)
    {
        Point centre = CentreOf(uc.LabelHLP(e));
        Press(centre.x, centre.y, button);
    }
};

}

TEST_F(EdgeDrag, PressMoveReleaseSetsTheCutoffAndPutsTheMarkerBack)
{
    uc.Draw_Enble = 0;  // a drag redraws whatever it holds
    PressMarker(1);
    ASSERT_EQ(host.hlpout.size(), 1u);
    EXPECT_EQ(host.hlpout[0].Index, 1);
    EXPECT_EQ(host.hlpout[0].F, 100);
    EXPECT_EQ(host.hlpout[0].FCell, &uc.Edge_F(0, 1));
    EXPECT_EQ(uc.Picture1.MousePointer(), 9);
    const vandrel::framework::Label& marker = uc.LabelHLP(1);
    EXPECT_EQ(marker.Left(), uc.Left_Margin);
    EXPECT_EQ(marker.Top(), 0);
    EXPECT_FALSE(marker.Visible());
    EXPECT_EQ(uc.Sel_Band, 0) << "the band selection is not touched";
    EXPECT_TRUE(uc.Shape2(0).Visible()) << "nor the Q marks";

    ForgetDrawing();
    // Only x counts: the 3000 has no effect on the cutoff, and the marker returns to the 0 dB line
    // on release.
    Move(XOf(2000.5), 3000);
    EXPECT_EQ(uc.Edge_F(0, 1), 2000);
    ASSERT_EQ(host.hlpout.size(), 2u);
    EXPECT_EQ(host.hlpout[1].Index, 1);
    EXPECT_EQ(host.hlpout[1].F, 2000);
    EXPECT_NE(host.hlpout[1].FCell, &uc.Edge_F(0, 1)) << "a move reports a copy";
    EXPECT_TRUE(Redrawn());
    EXPECT_FALSE(marker.Visible());

    Release(XOf(2000.5), 3000);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_EQ(host.shapes, std::vector<int>({ 9, 0 }));
    EXPECT_TRUE(marker.Visible());
    EXPECT_NEAR(marker.Left(), XOf(2000) - 60, 0.01);
    EXPECT_NEAR(marker.Top(), YOf(0) - 120, 0.01);
    EXPECT_EQ(host.hlpout.size(), 2u);
}

TEST_F(EdgeDrag, CutoffStaysWithinItsLimitsInWholeHz)
{
    struct Case {
        const char* name;
        // The minimum is applied before the maximum, so crossed limits yield the maximum: far left
        // is raised to 300, then cut to 200. The result is whole Hz even at a limit, 5000.7 giving
        // 5000.
        Single minimum, maximum;
        double x;  // canvas x
        Single F;
    };
    const Case cases[] = {
        { "below the minimum", 50, 5000.7f, -2000, 50 },
        { "beyond the maximum", 50, 5000.7f, 20000, 5000 },
        { "inside", 50, 5000.7f, XOf(1234.9), 1234 },
        { "crossed limits give the maximum", 300, 200, -2000, 200 },
        { "crossed limits, far right", 300, 200, 20000, 200 },
    };
    PressMarker(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uc.Edge_Min(0, 0) = c.minimum;
        uc.Edge_Max(0, 0) = c.maximum;
        Move(c.x, 500);
        EXPECT_EQ(uc.Edge_F(0, 0), c.F);
        EXPECT_EQ(host.hlpout.back().F, c.F);
    }
}

TEST_F(EdgeDrag, RightPressIsIgnoredButItsReleasePutsTheMarkerBack)
{
    vandrel::framework::Label& marker = uc.LabelHLP(0);
    Single left = marker.Left();
    Single top = marker.Top();
    // Displaced by hand so that the return is visible; the press below still hits, since it aims
    // at the marker's current centre.
    marker.SetLeft(left + 700);
    marker.SetTop(top - 300);
    PressMarker(0, 2);
    EXPECT_TRUE(host.hlpout.empty());
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    Move(XOf(300), 500, 2);
    EXPECT_EQ(uc.Edge_F(0, 0), 10000);
    Release(XOf(300), 500, 2);
    EXPECT_EQ(marker.Left(), left);
    EXPECT_EQ(marker.Top(), top);
    EXPECT_TRUE(marker.Visible());
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
}

TEST_F(EdgeDrag, HostAssignmentKeptOnPressDiscardedOnMove)
{
    // Runs on the move too, where its 3000 goes into a copy and the 5000 under the pointer stays.
    host.onHLPOUT = [](Integer& Index, Single& F) {
        F = 3000;
        Index = 7;
    };
    PressMarker(0);
    EXPECT_EQ(uc.Edge_F(0, 0), 3000);
    EXPECT_FALSE(uc.LabelHLP(0).Visible()) << "the press went on with its own marker";
    Move(XOf(5000.5), 500);
    EXPECT_EQ(uc.Edge_F(0, 0), 5000);
    Release(XOf(5000.5), 500);
    EXPECT_NEAR(uc.LabelHLP(0).Left(), XOf(5000) - 60, 0.01);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(EdgeDrag, ClickWithoutMoveReportsOnceAndLeavesTheCutoff)
{
    Single left = uc.LabelHLP(1).Left();
    PressMarker(1);
    // Read after the press, so this is the centre of the parked marker. The release takes no
    // cutoff from the pointer, and 100 Hz has to survive.
    Point centre = CentreOf(uc.LabelHLP(1));
    Release(centre.x, centre.y);
    EXPECT_EQ(host.hlpout.size(), 1u);
    EXPECT_EQ(uc.Edge_F(0, 1), 100);
    EXPECT_EQ(uc.LabelHLP(1).Left(), left);
}
