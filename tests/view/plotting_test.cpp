/*
 * Checks where the band markers, the edge markers and the pair of Q marks land, and when PlotPoint
 * joins two points. Some tests call the placing functions directly, others go through DrawCurve,
 * which places the handed band's marker when Markers_Dirty is set and then clears the flag. The
 * expected positions of the Q marks are measured from the band's marker, so the tests that change
 * a band place its marker first and the marks after it.
 */
#include "view/plotting.h"
#include "control/initialization.h"
#include "view/grid.h"

#include "view/curve.h"

#include <gtest/gtest.h>

using namespace vandrel;

namespace {

class Placement : public ::testing::Test {
protected:
    void SetUp() override
    {
        Initialize(uc);
        uc.UserControl.SetSize(UserControl1::DesignWidth, UserControl1::DesignHeight);
        Resize(uc);
    }

    void Redraw(Integer band)
    {
        DrawCurve(uc, band);
    }

    UserControl1 uc;
};

}

TEST_F(Placement, DefaultBandZeroAfterResize)
{
    // 100 Hz falls at 100 + ln(5) * 1392.64, about 2341.4, and half the label width of 120 is
    // taken off.
    EXPECT_NEAR(uc.LabelPEQ(0).Left(), 2281.4, 0.05);
    EXPECT_EQ(uc.LabelPEQ(0).Top(), 1162);
    // The gap from the centre to a mark's inner side is 72 here: 2341.4 - 72 - 135 on the left,
    // where the mark's own width of 135 counts too, and 2341.4 + 72 on the right.
    EXPECT_NEAR(uc.Shape2(0).Left(), 2134.4, 0.05);
    EXPECT_NEAR(uc.Shape2(1).Left(), 2413.4, 0.05);
    EXPECT_EQ(uc.Shape2(0).Top(), 1402);
    EXPECT_EQ(uc.Shape2(1).Top(), 1402);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(uc.Image2(i).Left(), uc.Shape2(i).Left());
        EXPECT_EQ(uc.Image2(i).Top(), uc.Shape2(i).Top());
        EXPECT_EQ(uc.Image2(i).Width(), 135);
        EXPECT_TRUE(uc.Shape2(i).Visible());
        EXPECT_TRUE(uc.Image2(i).Visible());
    }
    EXPECT_FALSE(uc.LabelPEQ(0).Visible()) << "placing never shows a marker";
}

TEST_F(Placement, NegativeGainHangsTheMarkerBelowItsPoint)
{
    // Band 9's marker "10" is 240 wide.
    uc.Band_F(0, 9) = 1000;
    uc.Band_dB(0, 9) = -6;
    uc.Band_Q(0, 9) = 2;
    PlaceBandMarker(uc, 9);
    PlaceQMarks(uc, 9);
    EXPECT_EQ(uc.LabelPEQ(9).Width(), 240);
    EXPECT_NEAR(uc.LabelPEQ(9).Left(), 5428.0, 0.05);
    // -6 dB lies at 26 * 68.1 = 1770.6 and the marker hangs 20 below it. The Q marks then go above
    // the marker, 135 higher, at 1655.6.
    EXPECT_NEAR(uc.LabelPEQ(9).Top(), 1790.6, 0.05);
    EXPECT_NEAR(uc.Shape2(0).Left(), 5053.0, 0.05);
    EXPECT_NEAR(uc.Shape2(1).Left(), 5908.0, 0.05);
    EXPECT_NEAR(uc.Shape2(0).Top(), 1655.6, 0.05);
}

TEST_F(Placement, ZeroGainStandsAboveATenthBelowHangs)
{
    const struct {
        Single gain;
        double markerOffset;  // from dBToY
        bool marksBelowMarker;
    } cases[] = { { 0, -200, true }, { -0.1f, 20, false }, { 0.1f, -200, true } };
    for (const auto& c : cases) {
        uc.Band_dB(0, 0) = c.gain;
        PlaceBandMarker(uc, 0);
        PlaceQMarks(uc, 0);
        const auto& marker = uc.LabelPEQ(0);
        EXPECT_EQ(marker.Top(), static_cast<Single>((20.0 - c.gain) * uc.Y_Scale + c.markerOffset)) << c.gain;
        EXPECT_EQ(uc.Shape2(0).Top(), c.marksBelowMarker ? marker.Top() + 240 : marker.Top() - 135) << c.gain;
    }
}

TEST_F(Placement, QSetsTheGapBetweenTheMarks)
{
    const struct {
        Single Q;
        double innerDistance;
    } cases[] = { { 10, 72 }, { 0.72f, 1000 }, { 2, 360 } };
    for (const auto& c : cases) {
        uc.Band_Q(0, 0) = c.Q;
        PlaceBandMarker(uc, 0);
        PlaceQMarks(uc, 0);
        double centre = uc.LabelPEQ(0).Left() + 60.0;
        EXPECT_NEAR(centre - (uc.Shape2(0).Left() + 135), c.innerDistance, 0.01) << c.Q;
        EXPECT_NEAR(uc.Shape2(1).Left() - centre, c.innerDistance, 0.01) << c.Q;
    }
}

TEST_F(Placement, EdgeMarkersSitOnTheZeroDecibelLine)
{
    for (Single cutoff : { 20.0f, 100.0f, 10000.0f }) {
        uc.Edge_F(0, 1) = cutoff;
        PlaceEdgeMarker(uc, 1);
        // 0 dB is at 20 * 68.1 = 1362 and the label stands 120 above it, whatever the cutoff.
        EXPECT_EQ(uc.LabelHLP(1).Top(), 1242);
        EXPECT_EQ(uc.LabelHLP(1).Left(), static_cast<Single>(std::log(cutoff / 20.0) * uc.X_Scale - 60 + 100));
    }
}

TEST_F(Placement, RedrawPlacesOnlyTheBandItIsHanded)
{
    uc.Band_F(0, 3) = 5000;
    uc.Band_F(0, 4) = 8000;
    Single marker4 = uc.LabelPEQ(4).Left();
    uc.Markers_Dirty = -1;
    Redraw(3);
    EXPECT_NEAR(uc.LabelPEQ(3).Left() + 60, 100 + std::log(250.0) * uc.X_Scale, 0.01);
    // Band 4 has a new frequency as well, but its label waits until that band is handed over.
    EXPECT_EQ(uc.LabelPEQ(4).Left(), marker4);
    EXPECT_EQ(uc.Markers_Dirty, 0);

    // Without the flag nothing moves, and the flag stays clear.
    uc.Band_F(0, 3) = 50;
    Single marker3 = uc.LabelPEQ(3).Left();
    Redraw(3);
    EXPECT_EQ(uc.LabelPEQ(3).Left(), marker3);
    EXPECT_EQ(uc.Markers_Dirty, 0);
}

TEST_F(Placement, NoBandsHidesTheMarksButStillPlacesThem)
{
    uc.Band_Count = 0;
    uc.Band_F(0, 0) = 1000;
    uc.Markers_Dirty = -1;
    Redraw(0);
    // The marker of band 0 is placed even with a band count of 0; just the Q marks depend on the
    // count.
    EXPECT_NEAR(uc.LabelPEQ(0).Left() + 60, 100 + std::log(50.0) * uc.X_Scale, 0.01);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(uc.Shape2(i).Visible());
        EXPECT_FALSE(uc.Image2(i).Visible());
    }
}

TEST_F(Placement, FirstPointAndPointsLeftOfTheCanvasDrawNothing)
{
    uc.Picture1.Cls();
    // -1 stands for no previous point, so the next one starts a new line.
    uc.Last_X = -1;
    uc.Last_Y = -1;
    Single low = 10, high = 19, mid = 1000, zero = 0;
    PlotPoint(uc, low, zero);   // first point
    // 19 Hz itself is on the canvas, at about 28.6, but what counts is where the segment starts:
    // 10 Hz lies near -865.
    PlotPoint(uc, high, zero);  // x of 10 Hz is <= 0: not joined
    EXPECT_TRUE(uc.Picture1.Lines().empty());
    PlotPoint(uc, mid, zero);
    ASSERT_EQ(uc.Picture1.Lines().size(), 1u);
    EXPECT_EQ(uc.Picture1.Lines()[0].color, uc.Curve_BackColor);
    EXPECT_EQ(uc.Picture1.Lines()[0].width, 2);
}

TEST_F(Placement, MarkerFifteenDoesNotExist)
{
    uc.Markers_Dirty = -1;
    EXPECT_THROW(Redraw(15), vandrel::framework::RuntimeError);
    // The flag is cleared after the marker has been placed, so an error on the way leaves it set.
    EXPECT_EQ(uc.Markers_Dirty, -1) << "tried again at the next redraw";
    EXPECT_THROW(PlaceEdgeMarker(uc, 2), vandrel::framework::RuntimeError);
}

TEST_F(Placement, ZeroQFailsAfterTheMarkerIsPlaced)
{
    uc.Band_Q(0, 0) = 0;
    // Would shift the marks if they were placed before the division by Q.
    uc.Band_F(0, 0) = 1000;
    Single marksBefore = uc.Shape2(0).Left();
    EXPECT_THROW(PlaceQMarks(uc, 0), vandrel::framework::RuntimeError);
    EXPECT_EQ(uc.Shape2(0).Left(), marksBefore);
}
