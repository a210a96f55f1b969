// Per-band on/off and the bypass, and the gestures and commands of a band's
// menu, on the control itself.

#include "control/model.h"
#include "control/properties.h"
#include "drag_fixture.h"
#include "editing/band_commands.h"
#include "editing/inverse_mappings.h"
#include "vandrel/Model.h"
#include "view/curve.h"

#include <algorithm>

using namespace vandrel;
using namespace vandrel::testing;
using vandrel::framework::Key;

namespace {

// The host records Kind as a plain Integer, so the enumerator is converted once here for the
// comparisons.
constexpr Integer Command = static_cast<Integer>(EditKind::Command);

// Gives band 1 the only gain among the bands and adds a low-pass, so the size of the curve's
// largest deviation tells which of them take part in the response.
class BandSwitches : public DragTest {
protected:
    void SetUp() override
    {
        DragTest::SetUp();
        // One audible band (1, +12 dB at 200 Hz) and the low-pass at 2 kHz.
        uc.Band_dB(0, 1) = 12;
        // Writing the table does not move the marker; without this, the tests that click band 1
        // would aim at its 0 dB place.
        PlaceBandMarker(uc, 1);
        uc.Edge_F(0, 0) = 2000;
        uc.Edge_On(0, 0) = -1;
        Redraw();
    }

    void Redraw()
    {
        // Passed as a local, so nothing done to the argument can reach the selection.
        Integer band = uc.Sel_Band;
        DrawCurve(uc, band);
    }

    // Takes absolute values, so a cut counts like a boost: the low-pass alone keeps the curve from
    // being flat. A curve without points gives 0.
    double LargestGain() const
    {
        double largest = 0;
        for (size_t i = 0; i < uc.Curve().count; ++i)
            largest = std::max(largest, std::fabs(static_cast<double>(uc.Curve().points[i].dB)));
        return largest;
    }

    bool Flat() const { return LargestGain() < 1e-4; }
};

}

TEST_F(BandSwitches, ABandThatIsOffLeavesTheCurveKeepsItsValuesAndIsDimmed)
{
    // Makes sure the curve starts out with the gain; otherwise the flatness checked below would
    // prove nothing.
    ASSERT_GT(LargestGain(), 11.0);
    // The low-pass would bend the curve by itself. This write draws nothing; the change of
    // EQ_Enabled below brings the redraw.
    uc.Edge_On(0, 0) = 0;
    // EQ_Enabled acts on the band chosen by EQ_Index, so the index has to be set first.
    Put_EQ_Index(uc, 1);
    Put_EQ_Enabled(uc, 0);

    EXPECT_TRUE(Flat()) << "the one band with a gain is off";
    EXPECT_EQ(Get_EQ_Enabled(uc), 0);
    EXPECT_EQ(uc.Band_dB(0, 1), 12) << "its values stay";
    EXPECT_TRUE(uc.LabelPEQ(1).Dimmed());
    EXPECT_FALSE(uc.LabelPEQ(0).Dimmed());
    EXPECT_TRUE(CurvePassesThrough(100)) << "the bands that are on still have their centres";
    // A band that is on contributes its exact centre frequency as a curve point, and one that is
    // off does not.
    EXPECT_FALSE(CurvePassesThrough(200));

    Put_EQ_Enabled(uc, -1);
    EXPECT_GT(LargestGain(), 11.0);
    EXPECT_FALSE(uc.LabelPEQ(1).Dimmed());
}

TEST_F(BandSwitches, TheBypassLeavesEveryBandAndEdgeOutAndKeepsTheirSwitches)
{
    const auto before = uc.Curve();
    Put_Bypass(uc, -1);
    EXPECT_EQ(Get_Bypass(uc), -1);
    EXPECT_TRUE(Flat());
    // 10 kHz lies well above the 2 kHz cutoff, where an active low-pass would cut deeply.
    EXPECT_LT(std::fabs(ResponseAt(uc, 10000)), 1e-4) << "nor the low-pass";
    for (Integer b = 0; b < uc.Band_Count; ++b)
        EXPECT_TRUE(uc.LabelPEQ(b).Dimmed()) << b;
    EXPECT_TRUE(uc.LabelHLP(0).Dimmed());
    // The bypass works on top of the switches without writing them, which is how switching it off
    // can bring the same curve back.
    EXPECT_EQ(uc.Edge_On(0, 0), -1);

    Put_Bypass(uc, 1) /* any non-zero value is on */;
    EXPECT_EQ(Get_Bypass(uc), -1);
    Put_Bypass(uc, 0);
    ASSERT_EQ(uc.Curve().count, before.count);
    for (size_t i = 0; i < before.count; ++i)
        EXPECT_EQ(uc.Curve().points[i].dB, before.points[i].dB) << i;
    EXPECT_FALSE(uc.LabelPEQ(0).Dimmed());
    EXPECT_FALSE(uc.LabelHLP(0).Dimmed());
}

TEST_F(BandSwitches, TheModelCarriesTheSwitchesBothWays)
{
    Put_EQ_Index(uc, 1);
    Put_EQ_Enabled(uc, 0);
    EqualizerModel model;
    ASSERT_TRUE(ReadModel(uc, model));
    EXPECT_EQ(model.equalizer.bands[1].enabled, 0);
    EXPECT_EQ(model.equalizer.bands[0].enabled, -1);
    EXPECT_EQ(model.equalizer.bypass, 0);

    ModelEqualizer wrong = model.equalizer;
    // The model takes only 0 and -1 for its switches. It refuses the 1 that the Bypass property
    // accepts and reads back as -1.
    wrong.bands[3].enabled = 1;
    EXPECT_FALSE(IsStorableEqualizer(uc, wrong));
    wrong = model.equalizer;
    wrong.bypass = 2;
    EXPECT_FALSE(IsStorableEqualizer(uc, wrong));

    ModelEqualizer next = model.equalizer;
    next.bands[1].enabled = -1;
    next.bands[0].enabled = 0;
    next.bypass = -1;
    ASSERT_TRUE(IsStorableEqualizer(uc, next));
    StoreEqualizer(uc, next);
    // The table holds the opposite sense of the model: enabled 0 is stored as Band_Off -1, and
    // enabled -1 as 0.
    EXPECT_EQ(uc.Band_Off(0, 0), -1);
    EXPECT_EQ(uc.Band_Off(0, 1), 0);
    EXPECT_EQ(uc.Bypass, -1);
    EXPECT_TRUE(uc.LabelPEQ(1).Dimmed()) << "bypassed";
}

TEST_F(BandSwitches, ADoubleClickOnTheEmptyGraphAddsTheNextBandThere)
{
    const Integer count = uc.Band_Count;
    const double x = XOf(5000), y = YOf(6);
    // The point has to hit the bare canvas, since a double-click on a marker resets that band
    // instead of adding one.
    ASSERT_EQ(uc.Router.HitTest(static_cast<Single>(uc.Picture1.Left() + x), static_cast<Single>(uc.Picture1.Top() + y)), &uc.Picture1);
    DoubleClick(x, y);

    ASSERT_EQ(uc.Band_Count, count + 1);
    const Integer band = count;
    EXPECT_NEAR(std::log(uc.Band_F(0, band) / 5000.0), 0, 0.01) << uc.Band_F(0, band);
    EXPECT_NEAR(uc.Band_dB(0, band), 6, 0.2);
    EXPECT_EQ(uc.Band_Q(0, band), static_cast<Single>(model::AddedBandQ));
    EXPECT_EQ(uc.Band_Type(0, band), 0);
    EXPECT_EQ(uc.Sel_Band, band);
    EXPECT_TRUE(uc.LabelPEQ(band).Visible());
    EXPECT_EQ(uc.Editing.focused, (EditItem { EditItem::Kind::Band, band }));
    // One begin and one end: the plain press and release that precede the double-click open no
    // edit on the empty graph.
    ASSERT_EQ(host.brackets.size(), 2u);
    EXPECT_EQ(host.brackets[0].Kind, Command);
    EXPECT_EQ(host.brackets[0].Index, band);
    ASSERT_FALSE(host.peqout.empty());
    EXPECT_EQ(host.peqout.back().Index, band);

    // Gains beyond the drag limits are kept at them; no sixteenth band.
    uc.Band_Count = model::MaxBands - 1;
    // The count was set directly, so the markers have to be brought in line with it before the
    // next click is hit-tested.
    ShowBandMarkers(uc);
    DoubleClick(XOf(15000), YOf(19));
    EXPECT_EQ(uc.Band_Count, model::MaxBands);
    EXPECT_EQ(uc.Band_dB(0, model::MaxBands - 1), uc.Drag_dB_Max);
    DoubleClick(XOf(15000), YOf(-10));
    EXPECT_EQ(uc.Band_Count, model::MaxBands);
}

TEST_F(BandSwitches, ADoubleClickOnAMarkerResetsItsGain)
{
    Point centre = CentreOf(uc.LabelPEQ(1));
    DoubleClick(centre.x, centre.y);
    EXPECT_EQ(uc.Band_dB(0, 1), 0);
    EXPECT_EQ(uc.Band_F(0, 1), 200) << "the first press and release moved nothing";
    EXPECT_EQ(uc.Band_Count, 6) << "no band added";
    // The first click is a drag that changed nothing; the reset its own edit.
    ASSERT_EQ(host.brackets.size(), 4u);
    // changesBefore is copied from the record itself, which leaves it out of the comparison.
    EXPECT_EQ(host.brackets[2], (BracketCall { true, 1, Command, host.brackets[2].changesBefore }));
    EXPECT_EQ(host.peqout.back().dB, 0);
}

// With the read-out on, a gesture's band is read out, not the curve the
// pointer hovered before it; a deleted band's read-out goes.
TEST_F(BandSwitches, TheReadOutFollowsTheGestures)
{
    uc.Editing.showReadout = framework::True;
    const Integer band = uc.Band_Count;
    DoubleClick(XOf(5000), YOf(6));
    ASSERT_TRUE(uc.Readout.Visible());
    // The read-out numbers bands from 1: band 6 reads "7" followed by two spaces.
    EXPECT_EQ(uc.Readout.Caption().substr(0, 3), std::to_string(band + 1) + "  ");

    Point centre = CentreOf(uc.LabelPEQ(1));
    DoubleClick(centre.x, centre.y);
    EXPECT_EQ(uc.Readout.Caption().substr(0, 3), "2  ");
    EXPECT_NE(uc.Readout.Caption().find("+0.0 dB"), std::string::npos) << uc.Readout.Caption();

    uc.Sel_Band = band;
    RunBandCommand(uc, model::DeleteBandCommand);
    EXPECT_FALSE(uc.Readout.Visible());
}

TEST_F(BandSwitches, TheMenuIsAskedForByARightPressOrAKeyOnTheFocusedBand)
{
    Point centre = CentreOf(uc.LabelPEQ(3));
    Press(centre.x, centre.y, 2);
    Release(centre.x, centre.y, 2);
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(host.menus[0].Index, 3);
    // The menu position is in control coordinates, so the canvas offset is added to the point
    // pressed.
    EXPECT_NEAR(host.menus[0].X, uc.Picture1.Left() + centre.x, 1);
    EXPECT_NEAR(host.menus[0].Y, uc.Picture1.Top() + centre.y, 1);
    EXPECT_EQ(uc.Sel_Band, 0) << "a right press selects nothing";
    EXPECT_TRUE(host.brackets.empty()) << "asking for the menu edits nothing";

    SetFocus(true);
    PressKey(Key::Tab);
    ASSERT_EQ(uc.Editing.focused.kind, EditItem::Kind::Band);
    const Integer focused = uc.Editing.focused.index;
    const struct {
        Key key;
        Integer shift;
        bool asks;
    } keys[] = { { Key::Menu, 0, true }, { Key::F10, 1, true }, { Key::F10, 0, false } };
    // Shift+F10 asks for the menu like the Menu key; F10 alone must not.
    for (const auto& k : keys) {
        host.menus.clear();
        PressKey(k.key, k.shift);
        ASSERT_EQ(host.menus.size(), k.asks ? 1u : 0u) << static_cast<int>(k.key) << " " << k.shift;
        if (k.asks) {
            EXPECT_EQ(host.menus[0].Index, focused);
        }
    }
}

TEST_F(BandSwitches, EachCommandOfTheMenuIsOneEdit)
{
    Put_EQ_Index(uc, 1);
    // The order matters: the second toggle undoes the first, so the later commands meet a band
    // that is on. The type is added to the command code, so + 2 asks for type 2.
    const struct {
        Integer code;
        std::function<bool()> done;
    } commands[] = {
        { model::ToggleBandCommand, [&] { return uc.Band_Off(0, 1) == -1 && uc.LabelPEQ(1).Dimmed(); } },
        { model::ToggleBandCommand, [&] { return uc.Band_Off(0, 1) == 0; } },
        { model::TypeBandCommand + 2, [&] { return uc.Band_Type(0, 1) == 2; } },
        { model::ResetGainBandCommand, [&] { return uc.Band_dB(0, 1) == 0; } },
    };
    for (const auto& c : commands) {
        host.brackets.clear();
        Put_BandCommand(uc, c.code);
        EXPECT_TRUE(c.done()) << c.code;
        ASSERT_EQ(host.brackets.size(), 2u) << c.code;
        EXPECT_EQ(host.brackets[0].Kind, Command);
        EXPECT_EQ(host.brackets[0].Index, 1);
        EXPECT_EQ(Get_BandCommand(uc), 0);
    }
    // The nearest codes outside the range on either side; they have to be refused before an edit
    // is opened.
    for (Integer refused : { -1, model::BandCommandCount }) {
        host.brackets.clear();
        EXPECT_THROW(Put_BandCommand(uc, refused), framework::RuntimeError);
        EXPECT_TRUE(host.brackets.empty());
    }
}

TEST_F(BandSwitches, DeletingABandMovesTheLaterOnesDown)
{
    // Marks the 400 Hz band, so that its switch can be followed from index 3 to index 2 when the
    // 300 Hz band goes.
    uc.Band_Off(0, 3) = -1;
    Put_EQ_Index(uc, 4);
    Put_EQ_Index(uc, 2);
    Put_BandCommand(uc, model::DeleteBandCommand);

    EXPECT_EQ(uc.Band_Count, 5);
    const Single expected[] = { 100, 200, 400, 500, 600 };
    for (Integer b = 0; b < 5; ++b)
        EXPECT_EQ(uc.Band_F(0, b), expected[b]) << b;
    EXPECT_EQ(uc.Band_Off(0, 2), -1) << "the switch moves with its band";
    EXPECT_EQ(uc.Band_Off(0, 3), 0);
    EXPECT_EQ(uc.Sel_Band, 2) << "the band that took its place";
    EXPECT_FALSE(uc.LabelPEQ(5).Visible());

    // The last band: the selection steps back; none left: nothing to delete.
    Put_EQ_Index(uc, 4);
    Put_BandCommand(uc, model::DeleteBandCommand);
    EXPECT_EQ(uc.Sel_Band, 3);
    // Ends only because each command removes a band and leaves a valid selection for the next.
    while (uc.Band_Count > 0)
        Put_BandCommand(uc, model::DeleteBandCommand);
    host.brackets.clear();
    // With no band left the command is still a valid code, so it does nothing and does not throw.
    Put_BandCommand(uc, model::DeleteBandCommand);
    EXPECT_EQ(uc.Band_Count, 0);
    EXPECT_TRUE(host.brackets.empty());
}
