/*
 * Drives the control with wheel turns, key presses and drags, and checks how each edit reaches the
 * band and edge tables, the markers and the host. An edit writes its cell, raises the host's
 * change event and is enclosed by a begin and an end bracket that carry the number of changes
 * raised so far. Wheel edits act on what lies under the pointer, key edits on the focused item.
 * The tests share the control uc and the recording host of the drag fixture, whose event lists
 * grow until a test clears them.
 */
#include "editing/keyboard_editing.h"

#include "drag_fixture.h"
#include "editing/edit_steps.h"
#include "editing/inverse_mappings.h"
#include "view/curve.h"
#include "view/readout.h"

using namespace vandrel;
using namespace vandrel::testing;
using vandrel::framework::Key;

namespace {

constexpr Integer ShiftDown = 1;

class WheelAndKeys : public DragTest {
protected:
    static constexpr Integer band = 2;  // marker "3", 300 Hz, 0 dB, Q 10

    void SetUp() override
    {
        // The base set-up comes first, as the lines after it change the control it prepares.
        DragTest::SetUp();
        // The high-pass "H" at 100 Hz, shown.
        uc.Edge_On(0, 1) = -1;
        // Wheel turns and presses aim at the centre of the label, so the edge marker has to be
        // placed and visible before a test can hit it. Edge 0 is left hidden, which the Tab order
        // below relies on.
        PlaceEdgeMarker(uc, 1);
        uc.LabelHLP(1).SetVisible(true);
    }

    void WheelOver(const vandrel::framework::Control& control, double delta, Integer shift = 0)
    {
        // The position is read from the control at each call, so repeated turns still hit a marker
        // that an earlier turn has moved.
        Point centre = CentreOf(control);
        TurnWheel(centre.x, centre.y, delta, shift);
    }

    // The Q marks stand around the band's marker at 720 / Q from its centre.
    void ExpectQMarksAround(Integer b)
    {
        const vandrel::framework::Label& marker = uc.LabelPEQ(b);
        double centre = marker.Left() + marker.Width() / 2.0;
        // The right mark is measured by its inner edge, 72 twips from the centre at Q 10. The
        // handles are then compared with the marks themselves, as after a finished edit they must
        // stand together.
        EXPECT_NEAR(uc.Shape2(1).Left() - centre, 720.0 / uc.Band_Q(0, b), 0.01);
        EXPECT_EQ(uc.Image2(0).Left(), uc.Shape2(0).Left());
        EXPECT_EQ(uc.Image2(1).Left(), uc.Shape2(1).Left());
    }

    std::vector<BracketCall> Bracket(Integer index, EditKind kind, size_t changesBefore)
    {
        Integer k = static_cast<Integer>(kind);
        // The second count is one higher than the first, so a match proves that exactly one change
        // was raised between begin and end.
        return { { true, index, k, changesBefore }, { false, index, k, changesBefore + 1 } };
    }
};

}

TEST_F(WheelAndKeys, WheelOverABandMarkerSelectsItAndStepsQAsAQDragReports)
{
    // Clears what earlier drawing left behind, so that Redrawn() below can only report drawing
    // caused by the wheel.
    ForgetDrawing();
    WheelOver(uc.LabelPEQ(band), 120);

    EXPECT_EQ(uc.Sel_Band, band);
    EXPECT_EQ(uc.Band_Q(0, band), SteppedQ(10, 1, false));
    ASSERT_EQ(host.peqout.size(), 1u);
    const PEQOUTCall& call = host.peqout[0];
    EXPECT_EQ(call.Index, band);
    // Comparing addresses shows that the host is handed the control's own cells. That is why an
    // assignment in its handler can change the band directly.
    EXPECT_EQ(call.IndexCell, &uc.Sel_Band);
    EXPECT_EQ(call.QCell, &uc.Band_Q(0, band));
    EXPECT_EQ(call.FCell, &uc.Band_F(0, band));
    EXPECT_EQ(call.dBCell, &uc.Band_dB(0, band));
    EXPECT_EQ(host.brackets, Bracket(band, EditKind::Wheel, 0));
    EXPECT_TRUE(Redrawn());
    ExpectQMarksAround(band);
}

TEST_F(WheelAndKeys, PartialDeltasShiftAndHostAssignments)
{
    // Half a notch changes no value, so neither an event nor a bracket may appear.
    WheelOver(uc.LabelPEQ(band), 60);
    EXPECT_TRUE(host.peqout.empty());
    EXPECT_TRUE(host.brackets.empty());
    // The 60 units kept from the turn before complete the notch. Shift is taken from the turn that
    // completes it, so the whole notch counts as a fine one.
    WheelOver(uc.LabelPEQ(band), 60, ShiftDown);
    EXPECT_EQ(uc.Band_Q(0, band), SteppedQ(10, 1, true));

    // What the host assigns lands in the table, as in a Q drag's move.
    host.onPEQOUT = [](Integer&, Single&, Single& Q, Single&, Integer&) { Q = 3; };
    WheelOver(uc.LabelPEQ(band), -120);
    EXPECT_EQ(uc.Band_Q(0, band), 3);

    // The handler has to go first, or its Q = 3 would overwrite the limits tested next.
    host.onPEQOUT = nullptr;
    WheelOver(uc.LabelPEQ(band), 1e9);
    EXPECT_EQ(uc.Band_Q(0, band), 20);
    WheelOver(uc.LabelPEQ(band), -1e9);
    EXPECT_EQ(uc.Band_Q(0, band), 0.4f);
}

TEST_F(WheelAndKeys, WheelOverTheQHandlesStepsTheSelectedBand)
{
    uc.Sel_Band = band;
    // Marks the markers as outdated so that DrawCurve puts the Q handles around the newly selected
    // band. Without this the wheel would be aimed at wherever the handles stood before.
    uc.Markers_Dirty = -1;
    Integer b = band;
    DrawCurve(uc, b);
    WheelOver(uc.Image2(1), -120);
    EXPECT_EQ(uc.Band_Q(0, band), SteppedQ(10, -1, false));
    ExpectQMarksAround(band);
}

TEST_F(WheelAndKeys, WheelOverAnEdgeStepsItsCutoffAsAnEdgeDragReports)
{
    // The handler stays in place for both turns, and neither of them may end at 5000.
    host.onHLPOUT = [](Integer&, Single& F) { F = 5000; };
    WheelOver(uc.LabelHLP(1), 120);
    EXPECT_EQ(uc.Edge_F(0, 1), 106) << "100 Hz times 2^(1/12); the host's assignment is not kept, as in a move";
    ASSERT_EQ(host.hlpout.size(), 1u);
    EXPECT_EQ(host.hlpout[0].F, 106);
    EXPECT_EQ(host.brackets, Bracket(1, EditKind::Wheel, 0));
    EXPECT_NEAR(uc.LabelHLP(1).Left(), XOf(106) - uc.LabelHLP(1).Width() / 2, 0.01);

    WheelOver(uc.LabelHLP(1), -120, ShiftDown);
    EXPECT_EQ(uc.Edge_F(0, 1), 104);  // 106 * 2^(-1/48) = 104.47
}

TEST_F(WheelAndKeys, WheelElsewhereDoesNothing)
{
    // Start from a clean drawing record, since the last check is that nothing was redrawn.
    ForgetDrawing();
    TurnWheel(5000, 3000, 120);  // the canvas, away from every marker
    TurnWheel(-300, -300, 120);  // outside the canvas
    EXPECT_TRUE(host.peqout.empty());
    EXPECT_TRUE(host.hlpout.empty());
    EXPECT_TRUE(host.brackets.empty());
    EXPECT_FALSE(Redrawn());
}

TEST_F(WheelAndKeys, TabCyclesBandsThenEdgesFromTheSelectedBand)
{
    // With nothing focused yet, the first Tab lands on the selected band itself and not on the one
    // after it.
    uc.Sel_Band = 4;
    PressKey(Key::Tab);
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Band, 4 }));
    PressKey(Key::Tab);
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Band, 5 }));
    EXPECT_EQ(uc.Sel_Band, 5) << "a focused band is the selected band";
    PressKey(Key::Tab);
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Edge, 1 })) << "\"L\" is hidden";
    PressKey(Key::Tab);
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Band, 0 }));
    // Going back from band 0 wraps to the last visible edge. Focusing an edge leaves the selected
    // band as it was, which is why Sel_Band is still 0.
    PressKey(Key::Tab, ShiftDown);
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Edge, 1 }));
    EXPECT_EQ(uc.Sel_Band, 0);
}

TEST_F(WheelAndKeys, FocusRingOnlyWhileFocused)
{
    // Tab chooses the focused item, but the ring also needs the control itself to have the focus,
    // which is given only on the next step.
    PressKey(Key::Tab);
    EXPECT_FALSE(uc.FocusRing.Visible());
    SetFocus(true);
    const vandrel::framework::Label& marker = uc.LabelPEQ(uc.Sel_Band);
    EXPECT_TRUE(uc.FocusRing.Visible());
    EXPECT_EQ(uc.FocusRing.Style(), vandrel::framework::BorderStyle::Dot);
    EXPECT_EQ(uc.FocusRing.BorderColor(), marker.ForeColor());
    EXPECT_LT(uc.FocusRing.Left(), marker.Left());
    EXPECT_GT(uc.FocusRing.Left() + uc.FocusRing.Width(), marker.Left() + marker.Width());
    PressKey(Key::Right);
    EXPECT_LT(uc.FocusRing.Left(), marker.Left()) << "the ring follows the marker";
    EXPECT_GT(uc.FocusRing.Left() + uc.FocusRing.Width(), marker.Left() + marker.Width());
    SetFocus(false);
    EXPECT_FALSE(uc.FocusRing.Visible());
}

TEST_F(WheelAndKeys, KeysOnTheFocusedBand)
{
    uc.Sel_Band = band;
    PressKey(Key::Tab);
    struct Case {
        const char* name;
        Key key;
        Integer shift;
        Single F, dB, Q;
    };
    // The rows build on each other: each starts from the values the row before left, so their
    // order matters. Home sets only the gain back to 0 and keeps frequency and Q.
    const Case cases[] = {
        { "Right", Key::Right, 0, 318, 0, 10 },              // 300 * 2^(1/12) = 317.8
        { "Shift+Left", Key::Left, ShiftDown, 313, 0, 10 },  // 318 * 2^(-1/48) = 313.4
        { "Up", Key::Up, 0, 313, 0.5f, 10 },
        { "Shift+Down", Key::Down, ShiftDown, 313, 0.4f, 10 },
        { "PageDown", Key::PageDown, 0, 313, 0.4f, SteppedQ(10, -1, false) },
        { "Home", Key::Home, 0, 313, 0, SteppedQ(10, -1, false) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The event list is not cleared between rows, so the count is taken before each key. The
        // brackets are cleared, and must then hold just this key's pair.
        size_t before = host.peqout.size();
        host.brackets.clear();
        PressKey(c.key, c.shift);
        EXPECT_EQ(uc.Band_F(0, band), c.F);
        EXPECT_EQ(uc.Band_dB(0, band), c.dB);
        EXPECT_EQ(uc.Band_Q(0, band), c.Q);
        ASSERT_EQ(host.peqout.size(), before + 1);
        EXPECT_EQ(host.peqout.back().Index, band);
        EXPECT_EQ(host.brackets, Bracket(band, EditKind::Key, before));
    }
    EXPECT_NEAR(uc.LabelPEQ(band).Left(), XOf(313) - uc.LabelPEQ(band).Width() / 2, 0.01);
}

TEST_F(WheelAndKeys, KeysOnTheFocusedEdgeAndWithNothingFocused)
{
    PressKey(Key::Right);
    PressKey(Key::Up);
    EXPECT_TRUE(host.peqout.empty()) << "nothing focused";

    // Sets the focus directly instead of going through Tab, so the edge is reached whatever the
    // Tab order.
    uc.Editing.focused = { EditItem::Kind::Edge, 1 };
    PressKey(Key::Right);
    EXPECT_EQ(uc.Edge_F(0, 1), 106);
    PressKey(Key::Left, ShiftDown);
    EXPECT_EQ(uc.Edge_F(0, 1), 104);
    // The count stays at the 2 events of the Right and Left keys before it.
    PressKey(Key::Up);
    EXPECT_EQ(host.hlpout.size(), 2u) << "an edge has no gain";
}

TEST_F(WheelAndKeys, DragsAreBracketedFromPressToRelease)
{
    Point centre = CentreOf(uc.LabelPEQ(band));
    Press(centre.x, centre.y);
    Move(XOf(1000), YOf(3));
    Release(XOf(1000), YOf(3));
    Integer kind = static_cast<Integer>(EditKind::BandDrag);
    // Two changes lie between begin and end here, where a wheel notch or a key has one.
    EXPECT_EQ(host.brackets, (std::vector<BracketCall> { { true, band, kind, 0 }, { false, band, kind, 2 } }));
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Band, band })) << "a pressed marker takes the keyboard focus";
}

TEST_F(WheelAndKeys, EscapeCancelsEachDragWithTheValuesItStartedFrom)
{
    // Band drag.
    Point centre = CentreOf(uc.LabelPEQ(band));
    Press(centre.x, centre.y);
    Move(XOf(1000), YOf(6));
    PressKey(Key::Escape);
    EXPECT_EQ(uc.Band_F(0, band), 300);
    EXPECT_EQ(uc.Band_dB(0, band), 0);
    EXPECT_EQ(host.peqout.back().F, 300);
    EXPECT_EQ(host.peqout.back().dB, 0);
    EXPECT_EQ(uc.Picture1.MousePointer(), 0);
    EXPECT_TRUE(uc.LabelPEQ(band).Visible());
    // The end bracket carries the full count, so the event that told the host the restored values
    // was raised before the bracket closed.
    EXPECT_EQ(host.brackets.back(), (BracketCall { false, band, 0, host.peqout.size() }));
    size_t raised = host.peqout.size();
    // The button is still down after Escape. Later moves and the release must neither edit the
    // band nor raise events.
    Move(XOf(2000), YOf(6));
    Release(XOf(2000), YOf(6));
    EXPECT_EQ(uc.Band_F(0, band), 300) << "the rest of the press goes nowhere";
    EXPECT_EQ(host.peqout.size(), raised);

    // Q drag on the selected band.
    Single q = uc.Band_Q(0, band);
    // The band drag has selected this band, so its Q handles are there to be grabbed. They stand
    // 72 twips out at Q 10; 400 more makes 472, and 720 / 472 cut to tenths is 1.5.
    Point handle = CentreOf(uc.Image2(1));
    Press(handle.x, handle.y);
    Move(handle.x + 400, handle.y);
    EXPECT_NE(uc.Band_Q(0, band), q);
    PressKey(Key::Escape);
    EXPECT_EQ(uc.Band_Q(0, band), q);
    EXPECT_EQ(host.peqout.back().Q, q);
    ExpectQMarksAround(band);
    Move(handle.x + 800, handle.y);
    Release(handle.x + 800, handle.y);
    EXPECT_EQ(uc.Band_Q(0, band), q);
    EXPECT_EQ(host.brackets.back().Kind, 1);

    // Edge drag.
    Point edge = CentreOf(uc.LabelHLP(1));
    Press(edge.x, edge.y);
    Move(XOf(500), edge.y);
    EXPECT_EQ(uc.Edge_F(0, 1), 500);
    PressKey(Key::Escape);
    EXPECT_EQ(uc.Edge_F(0, 1), 100);
    EXPECT_EQ(host.hlpout.back().F, 100);
    EXPECT_TRUE(uc.LabelHLP(1).Visible());
    // The count in a bracket covers band and edge events together, so both lists are added up.
    // Kind 2 is the edge drag, after 0 for the band and 1 for the Q drag.
    EXPECT_EQ(host.brackets.back(), (BracketCall { false, 1, 2, host.peqout.size() + host.hlpout.size() }));
    Release(XOf(500), edge.y);
    EXPECT_EQ(uc.Edge_F(0, 1), 100);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(WheelAndKeys, HoverReadoutShowsWhatLiesUnderThePointerOnlyWhenOn)
{
    auto hover = [&](double x, double y) {
        // The move is only queued here; without the dispatch that follows, the checks would see
        // the state from before it.
        Post(MouseAction::Move, x, y, 0);
        uc.DispatchPending();
    };
    Point marker = CentreOf(uc.LabelPEQ(band));
    hover(marker.x, marker.y);
    EXPECT_FALSE(uc.Readout.Visible()) << "off by default";

    EXPECT_FALSE(uc.HoverHighlight.Visible());
    EXPECT_FALSE(uc.SelectionHighlight.Visible());

    uc.Editing.showReadout = -1;
    // The table is written directly, with no redraw, so the caption must come from the band's
    // current values.
    uc.Band_dB(0, band) = 6;
    uc.Band_Q(0, band) = 2;
    hover(marker.x, marker.y);
    EXPECT_TRUE(uc.Readout.Visible());
    EXPECT_TRUE(uc.HoverHighlight.Visible());
    EXPECT_EQ(uc.HoverHighlight.Left(), uc.LabelPEQ(band).Left());
    EXPECT_TRUE(uc.SelectionHighlight.Visible()) << "around the selected band";
    EXPECT_LT(uc.SelectionHighlight.Left(), uc.LabelPEQ(uc.Sel_Band).Left());
    EXPECT_EQ(uc.Readout.Caption(), "3  300 Hz  +6.0 dB  Q 2.00  peak");

    Point edge = CentreOf(uc.LabelHLP(1));
    hover(edge.x, edge.y);
    EXPECT_EQ(uc.Readout.Caption(), "H  100 Hz");

    // Elsewhere: the frequency under the pointer and the response the sweep
    // plotted there.
    uc.Band_dB(0, band) = 0;
    Integer b = 0;
    // The readout takes the response from the last plotted curve, so the curve is drawn again
    // after the gain is put back to 0.
    DrawCurve(uc, b);
    hover(XOf(1000), 2500);
    EXPECT_EQ(uc.Readout.Caption().substr(0, 8), "1.00 kHz");
    // Takes the pointer's x back through the inverse mapping, as the float position may not give
    // exactly 1000 Hz. The expected text then rests on the same frequency as the shown one.
    Single F = FrequencyAtX(static_cast<Single>(XOf(1000) - uc.Left_Margin), uc.X_Scale);
    EXPECT_EQ(uc.Readout.Caption(), CurveReadoutText(F, ResponseAt(uc, F)));

    EXPECT_FALSE(uc.HoverHighlight.Visible()) << "no marker under the pointer";
    hover(-200, 100);  // off the canvas
    EXPECT_FALSE(uc.Readout.Visible());
    // Hovering may show things but must not report a change to the host.
    EXPECT_TRUE(host.peqout.empty());
}

TEST_F(WheelAndKeys, KeepGrabOffsetMakesAVerticalDragKeepTheFrequency)
{
    uc.Editing.keepGrabOffset = -1;
    Point centre = CentreOf(uc.LabelPEQ(band));
    Press(centre.x, centre.y);
    // Moves up by the height of 3 dB on the grid, measured from the press point and not from the
    // band's own point.
    Move(centre.x, centre.y - (YOf(0) - YOf(3)));
    EXPECT_EQ(uc.Band_F(0, band), 300) << "no horizontal movement, no change";
    EXPECT_EQ(uc.Band_dB(0, band), 3) << "the gain follows the pointer's movement, not its position";
    // The pointer is back at the height of the press, so the gain returns to 0: offsets count from
    // the press and don't add up from move to move. The frequency may differ by 1 Hz from rounding
    // to whole Hz.
    Move(centre.x + (XOf(700) - XOf(300)), centre.y);
    EXPECT_NEAR(uc.Band_F(0, band), 700, 1);
    EXPECT_EQ(uc.Band_dB(0, band), 0);
    Release(centre.x, centre.y);

    // Without it the band jumps to the pointer's position, the marker's
    // centre standing above the band's point.
    uc.Editing.keepGrabOffset = 0;
    // The marker may have moved in the first drag, so its centre is read again.
    centre = CentreOf(uc.LabelPEQ(band));
    Press(centre.x, centre.y);
    Move(centre.x, centre.y - (YOf(0) - YOf(3)));
    EXPECT_GT(uc.Band_dB(0, band), 3);
}
