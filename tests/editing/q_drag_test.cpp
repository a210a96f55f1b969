/*
 * Drags the two Q handles beside the selected band and checks the resulting Q, the marks, the
 * handles and the events the host sees. A press changes the pointer shape, a move with the left
 * button turns the distance from the marker's centre into Q and shifts both marks alike, and the
 * release brings the handles to the marks. The host gets references to the band's cells during the
 * move and may change them, including the selection. Tests that run several cases set the band up
 * again before each drag.
 */
#include "editing/q_drag.h"

#include "drag_fixture.h"
#include "view/curve.h"

using namespace vandrel;
using namespace vandrel::testing;

namespace {

// Band 2 selected with Q 2: the marks' inner edges stand 360 twips from the
// centre of its marker.
class QDrag : public DragTest {
protected:
    void SetUp() override
    {
        DragTest::SetUp();
        SelectWithQ(2);
    }

    // Writes the table directly and marks the markers as outdated before drawing, so that
    // DrawCurve places marks and handles for this Q. Tests call it again to undo the drag before.
    void SelectWithQ(Single Q)
    {
        uc.Sel_Band = band;
        uc.Band_Q(0, band) = Q;
        uc.Markers_Dirty = -1;
        Integer b = band;
        DrawCurve(uc, b);
    }

    double Centre() const { return uc.LabelPEQ(band).Left() + uc.LabelPEQ(band).Width() / 2.0; }
    // Inner edges of the marks, measured from the centre.
    double RightDistance() const { return uc.Shape2(1).Left() - Centre(); }
    // The left mark faces the centre with its right edge, so its width is added before measuring.
    // The right mark needs only its Left.
    double LeftDistance() const { return Centre() - (uc.Shape2(0).Left() + uc.Shape2(0).Width()); }

    // Presses handle `side` at its centre and moves it dx twips sideways.
    void Drag(int side, double dx, Integer buttons = 1)
    {
        Point start = CentreOf(uc.Image2(side));
        Press(start.x, start.y);
        // The 50 twips downwards are there to show that only the sideways distance counts. The
        // button mask goes to the move alone; press and release use their defaults.
        Move(start.x + dx, start.y + 50, buttons);
        Release(start.x + dx, start.y + 50);
    }

    static constexpr Integer band = 2;
};

}

TEST_F(QDrag, RightHandleHundredTwipsOutFromQTwoGivesOnePointFive)
{
    uc.Draw_Enble = 0;  // a drag redraws whatever it holds
    Point start = CentreOf(uc.Image2(1));
    Single handleLeft = uc.Image2(1).Left();
    Press(start.x, start.y);
    EXPECT_EQ(uc.Picture1.MousePointer(), 9);
    EXPECT_FLOAT_EQ(uc.Drag_X0, 67.5f);
    EXPECT_TRUE(host.peqout.empty());

    ForgetDrawing();
    Move(start.x + 100, start.y);
    // The mark stood 360 twips out and moves to 460; 720 / 460 = 1.565, cut to tenths gives 1.5.
    EXPECT_EQ(uc.Band_Q(0, band), 1.5f);
    // The marks follow the pointer and not the rounded Q: 720 / 1.5 would put them at 480.
    EXPECT_NEAR(RightDistance(), 460, 0.01);
    EXPECT_NEAR(LeftDistance(), 460, 0.01);
    EXPECT_EQ(uc.Image2(1).Left(), handleLeft) << "handles stay until the release";
    EXPECT_TRUE(Redrawn());
    ASSERT_EQ(host.peqout.size(), 1u);
    const PEQOUTCall& move = host.peqout[0];
    EXPECT_EQ(move.Index, band);
    EXPECT_EQ(move.IndexCell, &uc.Sel_Band);
    EXPECT_EQ(move.FCell, &uc.Band_F(0, band));
    EXPECT_EQ(move.QCell, &uc.Band_Q(0, band));
    EXPECT_EQ(move.dBCell, &uc.Band_dB(0, band));
    EXPECT_EQ(move.TPCell, &uc.Band_Type(0, band));
    EXPECT_EQ(move.Q, 1.5f);

    Release(start.x + 100, start.y);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_EQ(host.shapes, std::vector<int>({ 9, 0 }));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(uc.Image2(i).Left(), uc.Shape2(i).Left());
        EXPECT_EQ(uc.Image2(i).Top(), uc.Shape2(i).Top());
    }
    EXPECT_NEAR(RightDistance(), 460, 0.01) << "the release keeps the marks at the dragged distance";
    // The release raises no event of its own; the one from the move is still the only one.
    EXPECT_EQ(host.peqout.size(), 1u);
}

TEST_F(QDrag, DistanceSetsQInTenthsRoundedDown)
{
    struct Case {
        const char* name;
        int side;
        double dx;
        Single Q;
        double distance;
    };
    // Outward is a positive dx for the right handle and a negative one for the left. The distance
    // is held to 36 .. 1800 twips, which is 720 / 20 and 720 / 0.4. A handle pulled across the
    // centre stays at 36 and is not mirrored: -360 + 1000 does not count as 640.
    const Case cases[] = {
        { "right handle outward", 1, 100, 1.5f, 460 },
        { "left handle outward", 0, -100, 1.5f, 460 },
        { "right handle onto the centre", 1, -360, 20, 36 },
        { "left handle across the centre", 0, 1000, 20, 36 },
        { "right handle beyond 1800 twips", 1, 2000, 0.4f, 1800 },
        { "left handle beyond 1800 twips", 0, -2000, 0.4f, 1800 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectWithQ(2);
        Drag(c.side, c.dx);
        EXPECT_EQ(uc.Band_Q(0, band), c.Q);
        EXPECT_NEAR(RightDistance(), c.distance, 0.01);
        EXPECT_NEAR(LeftDistance(), c.distance, 0.01);
    }
}

TEST_F(QDrag, OnlyTheLeftButtonAloneMoves)
{
    Single leftMark = uc.Shape2(0).Left();
    Single rightMark = uc.Shape2(1).Left();
    // The mask must be exactly 1. The value 3 contains the left button along with another and is
    // refused like the rest, and 0 is a move with no button held.
    for (Integer buttons : { 2, 3, 4, 0 }) {
        SCOPED_TRACE(buttons);
        ForgetDrawing();
        Drag(1, 300, buttons);
        EXPECT_EQ(uc.Band_Q(0, band), 2);
        EXPECT_EQ(uc.Shape2(0).Left(), leftMark);
        EXPECT_EQ(uc.Shape2(1).Left(), rightMark);
        EXPECT_FALSE(Redrawn());
        EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    }
    EXPECT_TRUE(host.peqout.empty());
}

TEST_F(QDrag, ClickWithoutMoveChangesNothing)
{
    Single leftMark = uc.Shape2(0).Left();
    Point start = CentreOf(uc.Image2(0));
    // Pressed and released with another button than the left, which changes the pointer shape but
    // edits nothing.
    Press(start.x, start.y, 2);
    Release(start.x, start.y, 2);
    EXPECT_EQ(uc.Band_Q(0, band), 2);
    EXPECT_EQ(uc.Shape2(0).Left(), leftMark);
    EXPECT_TRUE(host.peqout.empty());
    EXPECT_EQ(host.shapes, std::vector<int>({ 9, 0 })) << "any button shows the pointer shape";
}

TEST_F(QDrag, HostSelectionThroughIndexIsKeptOnlyForABandWithAMarker)
{
    struct Case {
        Integer assigned;
        Integer selected;
    };
    // Index 14 is the last one with a marker and is accepted; 15, -1 and 999 have none, so the
    // selection goes back to the dragged band without an error.
    for (Case c : { Case { 4, 4 }, Case { 14, 14 }, Case { 15, band }, Case { -1, band }, Case { 999, band } }) {
        SCOPED_TRACE(c.assigned);
        SelectWithQ(2);
        // The handler holds c by reference, so a new one is set in each pass before the drag that
        // calls it.
        host.onPEQOUT = [&](Integer& Index, Single&, Single& Q, Single&, Integer&) {
            Index = c.assigned;
            Q = 3;
        };
        Drag(1, 100);
        EXPECT_EQ(uc.Sel_Band, c.selected);
        // Q was passed as the cell of the band being dragged, so the assignment lands there even
        // when the host selects another band in the same call.
        EXPECT_EQ(uc.Band_Q(0, band), 3) << "Q is the band's own cell";
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(QDrag, SelectedBandWithoutMarkerIsAnErrorForTheSiteOnly)
{
    uc.Sel_Band = 15;  // EQ_Index can store it when Band_Count is 15
    Drag(1, 100);
    // One error for the whole drag: the event that fails reports it to the host, and those after
    // it are still handled.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0], vandrel::framework::ErrorNumber::ControlArrayElementMissing);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0) << "the release still ran";

    // A later drag on a band with a marker works as usual and adds no second error, so the failed
    // one left no state behind that blocks it.
    SelectWithQ(2);
    Drag(1, 100);
    EXPECT_EQ(uc.Band_Q(0, band), 1.5f);
    EXPECT_EQ(host.errors.size(), 1u);
}
