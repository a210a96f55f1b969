/*
 * Drives left-button drags of the band markers through the control's input queue and checks what
 * each step leaves in the band tables, the host's event record, the markers and the redrawn curve.
 * A press reports the band and parks its marker out of sight, a move writes frequency and gain and
 * redraws, and the release places the marker from the tables again. The last two cases queue a
 * whole gesture before dispatching, so that moves run nested inside the redraws of earlier ones.
 */
#include "editing/band_drag.h"

#include "drag_fixture.h"

#include <cfloat>

using namespace vandrel;
using namespace vandrel::testing;

namespace {

class BandDrag : public DragTest {
protected:
    static constexpr Integer band = 2;  // marker "3", 300 Hz, 0 dB, Q 10

    // Aims at where the marker is now, so call it before a press has parked the marker at the left
    // margin.
    void PressMarker(Integer button = 1)
    {
        Point centre = CentreOf(uc.LabelPEQ(band));
        Press(centre.x, centre.y, button);
    }
};

}

TEST_F(BandDrag, PressMoveReleaseEditsTheBandAndPutsTheMarkerBack)
{
    uc.Draw_Enble = 0;  // a drag redraws whatever it holds
    PressMarker();

    EXPECT_EQ(uc.Sel_Band, band);
    ASSERT_EQ(host.peqout.size(), 1u);
    // Refers into the host's vector, which the next event may reallocate: read it before the Move
    // below, not after.
    const PEQOUTCall& press = host.peqout[0];
    EXPECT_EQ(press.Index, band);
    EXPECT_EQ(press.F, 300);
    EXPECT_EQ(press.Q, 10);
    EXPECT_EQ(press.dB, 0);
    EXPECT_EQ(press.TP, 0);
    // Equal addresses show that the press hands the host the table cells themselves, so whatever
    // the host assigns ends up in the tables.
    EXPECT_EQ(press.FCell, &uc.Band_F(0, band));
    EXPECT_EQ(press.QCell, &uc.Band_Q(0, band));
    EXPECT_EQ(press.dBCell, &uc.Band_dB(0, band));
    EXPECT_EQ(press.TPCell, &uc.Band_Type(0, band));
    const vandrel::framework::Label& marker = uc.LabelPEQ(band);
    EXPECT_EQ(marker.Left(), uc.Left_Margin);
    EXPECT_EQ(marker.Top(), 0);
    EXPECT_FALSE(marker.Visible());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(uc.Shape2(i).Visible());
        EXPECT_FALSE(uc.Image2(i).Visible());
    }
    EXPECT_EQ(uc.Picture1.MousePointer(), 5);
    EXPECT_EQ(host.shapes, std::vector<int>({ 5 }));

    // 1234.5 Hz and 6 dB under the pointer store 1234 Hz and 6.0 dB.
    ForgetDrawing();
    // The stored frequency is cut down to whole Hz, so aiming half a hertz above the expected
    // value keeps Single rounding from tipping it to 1233.
    Move(XOf(1234.5), YOf(6));
    EXPECT_EQ(uc.Band_F(0, band), 1234);
    EXPECT_EQ(uc.Band_dB(0, band), 6);
    ASSERT_EQ(host.peqout.size(), 2u);
    const PEQOUTCall& move = host.peqout[1];
    EXPECT_EQ(move.Index, band);
    EXPECT_EQ(move.F, 1234);
    EXPECT_EQ(move.dB, 6);
    EXPECT_EQ(move.FCell, &uc.Band_F(0, band));
    EXPECT_NE(move.dBCell, &uc.Band_dB(0, band)) << "the gain goes out as a copy";
    EXPECT_EQ(move.QCell, &uc.Band_Q(0, band));
    EXPECT_EQ(move.TPCell, &uc.Band_Type(0, band));
    EXPECT_TRUE(Redrawn());
    EXPECT_TRUE(CurvePassesThrough(1234));
    EXPECT_FALSE(marker.Visible()) << "redraws during the drag leave the marker parked";

    Release(XOf(1234.5), YOf(6));
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_EQ(host.shapes, std::vector<int>({ 5, 0 }));
    EXPECT_EQ(host.peqout.size(), 2u) << "a release raises nothing";
    EXPECT_TRUE(marker.Visible());
    EXPECT_NEAR(marker.Left(), XOf(1234) - 60, 0.01);
    EXPECT_NEAR(marker.Top(), YOf(6) - 200, 0.01);
    // Left is an edge, not a centre: the left Q mark goes a further 135 beyond the 72 that the
    // right mark keeps from the marker's centre.
    double centre = marker.Left() + 60.0;
    EXPECT_NEAR(uc.Shape2(0).Left(), centre - 72 - 135, 0.01);
    EXPECT_NEAR(uc.Shape2(1).Left(), centre + 72, 0.01);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(uc.Shape2(i).Top(), marker.Top() + 240) << "below a marker of a gain >= 0";
        EXPECT_EQ(uc.Shape2(i).BorderColor(), uc.Number_BackColor);
        EXPECT_TRUE(uc.Shape2(i).Visible());
        EXPECT_EQ(uc.Image2(i).Left(), uc.Shape2(i).Left());
        EXPECT_EQ(uc.Image2(i).Top(), uc.Shape2(i).Top());
        EXPECT_TRUE(uc.Image2(i).Visible());
    }
    EXPECT_EQ(uc.Sel_Band, band);
}

TEST_F(BandDrag, MovesSnapToWholeHzAndTenthsOfADbWithinTheLimits)
{
    struct Case {
        const char* name;
        double x;  // twips right of the 20 Hz line
        double q;  // y / Y_Scale
        // The maximum is applied first and the minimum last, so crossed limits yield the minimum:
        // 10 dB is cut to -5, then raised to 3.
        Integer dBMax, dBMin;
        Single F, dB;
    };
    // ln(20000 / 20) = 3 ln 10, the width of the whole frequency axis before X_Scale is applied.
    const double decades = 3 * std::log(10.0);
    const Case cases[] = {
        { "left of 20 Hz", -500, 10, 12, -24, 20, 10 },
        { "beyond 20 kHz", 1392.64 * decades + 300, 10, 12, -24, 20000, 10 },
        { "just under 1000 Hz", 1392.64 * std::log(999.9 / 20), 10, 12, -24, 999, 10 },
        { "10.25 is n = 102", 1392.64, 10.25, 12, -24, 54, 9.8f },
        { "10.75 is n = 108", 1392.64, 10.75, 12, -24, 54, 9.2f },
        { "above the canvas", 1392.64, -3, 12, -24, 54, 12 },
        { "far below", 1392.64, 200, 12, -24, 54, -24 },
        { "limits crossed", 1392.64, 10, -5, 3, 54, 3 },
        { "limits crossed, above", 1392.64, -3, -5, 3, 54, 3 },
    };
    // One press serves the whole table; the button stays down, and every case is a further move of
    // the same drag.
    PressMarker();
    // Scales that make y / Y_Scale exact.
    uc.X_Scale = 1392.64f;
    // A power of two, so 10.25 * 64 = 656 divides back exactly and the ties are real ones. With
    // the top line at 20 dB, 102.5 tenths go to the even 102 and give 9.8 dB, while 107.5 go to
    // 108 and give 9.2. A frequency at x = X_Scale is 20e = 54.37, stored as 54.
    uc.Y_Scale = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uc.Drag_dB_Max = c.dBMax;
        uc.Drag_dB_Min = c.dBMin;
        Move(uc.Left_Margin + c.x, c.q * 64);
        EXPECT_EQ(uc.Band_F(0, band), c.F);
        EXPECT_EQ(uc.Band_dB(0, band), c.dB);
        EXPECT_EQ(host.peqout.back().dB, c.dB);
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(BandDrag, RightOrMiddlePressDoesNothingUntilItsRelease)
{
    // Both buttons run on the same control, so the second pass also relies on the first having
    // left no drag behind.
    for (Integer button : { 2, 4 }) {
        SCOPED_TRACE(button);
        const vandrel::framework::Label& marker = uc.LabelPEQ(band);
        Single left = marker.Left();
        Single top = marker.Top();
        PressMarker(button);
        Move(XOf(2000), YOf(-10), button);
        Release(XOf(2000), YOf(-10), button);
        EXPECT_EQ(uc.Sel_Band, 0);
        EXPECT_TRUE(host.peqout.empty());
        EXPECT_EQ(marker.Left(), left);
        EXPECT_EQ(marker.Top(), top);
        EXPECT_TRUE(marker.Visible());
        EXPECT_EQ(uc.Band_F(0, band), 300);
        EXPECT_EQ(uc.Band_dB(0, band), 0);
        EXPECT_TRUE(host.shapes.empty());
    }
}

TEST_F(BandDrag, ClickWithoutMoveReportsOnceAndPutsTheMarkerWhereItWas)
{
    const vandrel::framework::Label& marker = uc.LabelPEQ(band);
    Single left = marker.Left();
    Single top = marker.Top();
    // Taken before the press, because the press moves the marker away and the release has to come
    // at the same point.
    Point centre = CentreOf(marker);
    Press(centre.x, centre.y);
    Release(centre.x, centre.y);
    ASSERT_EQ(host.peqout.size(), 1u);
    EXPECT_EQ(uc.Band_F(0, band), 300);
    EXPECT_EQ(uc.Band_dB(0, band), 0);
    EXPECT_EQ(marker.Left(), left);
    EXPECT_EQ(marker.Top(), top);
    EXPECT_TRUE(marker.Visible());
}

TEST_F(BandDrag, HostAssignmentsToTableCellsAreKeptAndToCopiesDiscarded)
{
    // On a press F, Q, dB and TP are table cells and Index is a copy, so 99 must not redirect the
    // rest of the press to another band.
    host.onPEQOUT = [](Integer& Index, Single& F, Single& Q, Single& dB, Integer& TP) {
        F = 500;
        Q = 4;
        dB = -3;
        TP = 1;
        Index = 99;
    };
    PressMarker();
    EXPECT_EQ(uc.Band_F(0, band), 500);
    EXPECT_EQ(uc.Band_Q(0, band), 4);
    EXPECT_EQ(uc.Band_dB(0, band), -3);
    EXPECT_EQ(uc.Band_Type(0, band), 1);
    EXPECT_EQ(uc.Sel_Band, band) << "Index is the host's own copy";
    EXPECT_FALSE(uc.LabelPEQ(band).Visible()) << "the press went on with its own marker";

    // On a move F is still the cell but dB is a copy: 777 replaces the 2000 under the pointer,
    // while -9 is lost and the 6 dB stays.
    host.onPEQOUT = [](Integer& Index, Single& F, Single&, Single& dB, Integer&) {
        F = 777;
        dB = -9;
        Index = -5;
    };
    Move(XOf(2000.5), YOf(6));
    EXPECT_EQ(uc.Band_F(0, band), 777);
    EXPECT_EQ(uc.Band_dB(0, band), 6);
    EXPECT_TRUE(CurvePassesThrough(777)) << "the redraw after the event uses the host's F";

    Release(XOf(2000.5), YOf(6));
    // The release places the marker from the table, so it lands at the host's 777 Hz and not under
    // the pointer.
    EXPECT_NEAR(uc.LabelPEQ(band).Left(), XOf(777) - 60, 0.01);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(BandDrag, APendingPlacementDoesNotThrowTheBandOffThePointer)
{
    PressMarker();
    // What an EQ_F put leaves behind while Draw_Enble is off.
    uc.Markers_Dirty = -1;
    // The redraw of this move carries out the pending placement. It has to pass over the held
    // marker, whose parked position is the origin that pointer positions are measured from.
    Move(XOf(1234.5), YOf(6));
    EXPECT_EQ(uc.Markers_Dirty, 0);
    const vandrel::framework::Label& marker = uc.LabelPEQ(band);
    EXPECT_EQ(marker.Left(), uc.Left_Margin);
    EXPECT_EQ(marker.Top(), 0);
    EXPECT_FALSE(marker.Visible());
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(uc.Shape2(i).Visible());
        EXPECT_FALSE(uc.Image2(i).Visible());
    }
    // The second move is the real test: had the first one's redraw shifted the marker, this
    // frequency and gain would come out displaced.
    Move(XOf(3000.5), YOf(-3));
    EXPECT_EQ(uc.Band_F(0, band), 3000) << "still the frequency under the pointer";
    EXPECT_EQ(uc.Band_dB(0, band), -3);
}

TEST_F(BandDrag, MoveAndReleaseDeliveredInsideTheRedrawOfAMove)
{
    Point centre = CentreOf(uc.LabelPEQ(band));
    // Nothing is dispatched until all four are queued, so the redraw of the first move finds the
    // second move and the release waiting.
    Post(MouseAction::Down, centre.x, centre.y, 1);
    Post(MouseAction::Move, XOf(1100.5), YOf(3), 1);
    Post(MouseAction::Move, XOf(4000.5), YOf(-6), 1);
    Post(MouseAction::Up, XOf(4000.5), YOf(-6), 1);
    uc.DispatchPending();

    ASSERT_EQ(host.peqout.size(), 3u);
    EXPECT_EQ(host.peqout[1].F, 1100);
    EXPECT_EQ(host.peqout[1].depth, 1);
    EXPECT_EQ(host.peqout[2].F, 4000);
    EXPECT_EQ(host.peqout[2].depth, 2) << "the second move ran inside the first move's redraw";
    EXPECT_EQ(uc.Queue.Pending(), 0u);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    const vandrel::framework::Label& marker = uc.LabelPEQ(band);
    EXPECT_TRUE(marker.Visible());
    EXPECT_NEAR(marker.Left(), XOf(4000) - 60, 0.01);
    EXPECT_NEAR(marker.Top(), YOf(-6) + 20, 0.01);
    // The outer redraw finishes last, so a curve built from values it had read before nesting
    // would still show 1100 Hz.
    EXPECT_TRUE(CurvePassesThrough(4000)) << "the outer redraw went on with the tables as the nested ones left them";
    EXPECT_FALSE(CurvePassesThrough(1100));
}

TEST_F(BandDrag, AFloodOfMovesIsDispatchedInOrderWithinTheDepthBound)
{
    // Two bands keep each redraw cheap; the flood is about the queue.
    uc.Band_Count = 2;
    constexpr int moves = 100000;
    Point centre = CentreOf(uc.LabelPEQ(1));
    Post(MouseAction::Down, centre.x, centre.y, 1);
    for (int i = 0; i < moves; ++i)
        Post(MouseAction::Move, XOf(i % 2 ? 2000.5 : 1000.5), YOf(0), 1);
    Post(MouseAction::Up, XOf(1000.5), YOf(0), 1);
    int deepest = 0;
    size_t outOfOrder = 0;
    host.onPEQOUT = [&](Integer&, Single& F, Single&, Single&, Integer&) {
        deepest = std::max(deepest, uc.Queue.Depth());
        // The host records a call before running this hook, so a size of 1 is the press, which has
        // no place in the alternation.
        if (host.peqout.size() < 2)
            return;
        // Call 2 is move 0 at 1000 Hz, call 3 is move 1 at 2000 Hz, and so on by parity.
        size_t move = host.peqout.size() - 2;
        if (F != (move % 2 ? 2000 : 1000))
            ++outOfOrder;
    };
    host.peqout.reserve(moves + 1);
    uc.DispatchPending();

    EXPECT_EQ(host.peqout.size(), static_cast<size_t>(moves) + 1);
    EXPECT_EQ(outOfOrder, 0u);
    // Equality checks both sides: the moves do nest, and nesting stops at the bound however many
    // are waiting.
    EXPECT_EQ(deepest, vandrel::framework::MessageQueue::MaxDepth);
    EXPECT_EQ(uc.Queue.Pending(), 0u);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_TRUE(uc.LabelPEQ(1).Visible());
}
