/*
 * Checks the property layer of UserControl1, both through the typed Get_ and Put_ functions and
 * through the table that FindProperty searches. Nearly all tests share a fixture that initialises
 * a control, gives it a size and attaches a site that records change notifications. A typical test
 * puts a value, then reads the stored cell, the markers, the grid picture, the curve or the
 * recorded names to see which steps of the put ran and in what order. Puts that fail matter as
 * much as those that succeed, because many store the value first and raise the error only when the
 * redraw runs.
 */
#include "control/properties.h"
#include "control/initialization.h"
#include "view/curve.h"
#include "view/grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace vandrel;
using vandrel::framework::ErrorNumber;
using vandrel::framework::PropertyType;
using vandrel::framework::RuntimeError;

namespace {

// Keeps the notified names in order of arrival and can run a hook during each notification. The
// hook lets a test look at the control in the middle of a put, which is the only moment that shows
// whether a step runs before or after the notification.
class RecordingSite final : public vandrel::framework::ControlSite {
public:
    void PropertyChanged(std::string_view name) override
    {
        // The name is copied into a string, so the record does not depend on how long the caller's
        // view stays valid.
        changed.emplace_back(name);
        if (onChange)
            onChange(name);
    }

    std::vector<std::string> changed;
    std::function<void(std::string_view)> onChange;
};

// The error number a call raises, or nothing.
template<typename Call>
std::optional<ErrorNumber> ErrorOf(Call&& call)
{
    // Only RuntimeError is turned into a number. Any other exception passes through and fails the
    // test, so an empty result means that the call returned normally.
    try {
        call();
    } catch (const RuntimeError& error) {
        return error.number();
    }
    return std::nullopt;
}

// A control at the design extent, as a container shows it.
class Properties : public testing::Test {
protected:
    Properties()
    {
        // The site is attached before Initialize and Resize, and the tests that expect an empty
        // record do not clear it first. Neither step may therefore send a notification.
        uc.Site = &site;
        Initialize(uc);
        uc.UserControl.SetSize(10380, 3765);
        Resize(uc);
    }

    // Erases the drawn segments, so that a later curve redraw shows as new
    // segments on the canvas (a curve redraw restores the grid picture and
    // plots about 260 segments over it).
    void ForgetCurve() { uc.Picture1.Cls(); }
    // Tells something only after ForgetCurve in the same test, since segments left from an earlier
    // redraw would make it true as well.
    bool CurveRedrawn() const { return !uc.Picture1.Lines().empty(); }

    // Where a label of width w centred on f lies, from the mapping alone.
    double CentredLeft(double f, double w) const { return uc.Left_Margin + uc.X_Scale * std::log(f / 20.0) - w / 2.0; }

    // Declared before uc so that it is destroyed after it; uc holds a pointer to the site for its
    // whole life.
    RecordingSite site;
    UserControl1 uc;
};

// One row of the expected table, written out here by hand so that a change to the real table
// cannot change the expectation with it.
struct ExpectedEntry {
    const char* name;
    int32_t dispid;
    PropertyType type;
};

// The order is part of what is checked. The ids fall by one from row to row, from 0x68030018 to
// 0x68030000, except that 0x68030002 is left out, which gives 24 rows for 25 possible ids.
const ExpectedEntry InterfaceOrder[] = {
    { "EQ_Number", 0x68030018, PropertyType::Integer },
    { "dBF_BackColor", 0x68030017, PropertyType::Color },
    { "Number_BackColor", 0x68030016, PropertyType::Color },
    { "Net_BackColor", 0x68030015, PropertyType::Color },
    { "Curve_BackColor", 0x68030014, PropertyType::Color },
    { "BackColor1", 0x68030013, PropertyType::Color },
    { "BackColor2", 0x68030012, PropertyType::Color },
    { "EQ_Index", 0x68030011, PropertyType::Integer },
    { "EQ_F", 0x68030010, PropertyType::Single },
    { "EQ_Q", 0x6803000F, PropertyType::Single },
    { "EQ_dB", 0x6803000E, PropertyType::Single },
    { "EQ_Type", 0x6803000D, PropertyType::Integer },
    { "HP_F", 0x6803000C, PropertyType::Integer },
    { "LP_F", 0x6803000B, PropertyType::Integer },
    { "LP_Enable", 0x6803000A, PropertyType::Boolean },
    { "HP_Enable", 0x68030009, PropertyType::Boolean },
    { "dB_Max", 0x68030008, PropertyType::Integer },
    { "dB_Min", 0x68030007, PropertyType::Integer },
    { "LP_Max", 0x68030006, PropertyType::Integer },
    { "HP_Max", 0x68030005, PropertyType::Integer },
    { "LP_Min", 0x68030004, PropertyType::Integer },
    { "HP_Min", 0x68030003, PropertyType::Integer },
    { "HLP_Type", 0x68030001, PropertyType::Integer },
    { "Draw_Enble", 0x68030000, PropertyType::Boolean },
};

}

TEST(PropertyTable, InterfaceOrderIdsAndTypes)
{
    auto table = UserControl1Properties();
    // Has to stop the test on a mismatch, because the loop uses the index of the real table to
    // read InterfaceOrder and a longer table would run past its end.
    ASSERT_EQ(table.size(), std::size(InterfaceOrder));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(InterfaceOrder[i].name);
        EXPECT_EQ(table[i].name, InterfaceOrder[i].name);
        EXPECT_EQ(table[i].dispid, InterfaceOrder[i].dispid);
        EXPECT_EQ(table[i].type, InterfaceOrder[i].type);
        // BackColor1 is the one entry with a help text; all the others must carry an empty one.
        EXPECT_EQ(table[i].helpString, table[i].name == "BackColor1" ? "设置、返回控件的背景色。" : "");
        EXPECT_NE(table[i].get, nullptr);
        EXPECT_NE(table[i].put, nullptr);
    }
}

TEST(PropertyTable, Lookup)
{
    // Lookup ignores case, as the lower-case and upper-case names here show. The first check stops
    // the test on null because the next line dereferences the result.
    ASSERT_NE(FindProperty("eq_number"), nullptr);
    EXPECT_EQ(FindProperty("eq_number")->dispid, 0x68030018);
    EXPECT_EQ(FindProperty("DRAW_ENBLE")->name, "Draw_Enble");
    // The interface name is spelled Draw_Enble. The lookup makes no allowance for spelling, so the
    // form with the extra letter finds nothing.
    EXPECT_EQ(FindProperty("Draw_Enable"), nullptr);
    EXPECT_EQ(FindProperty(""), nullptr);
    EXPECT_EQ(FindPropertyByDispid(0x6803000F)->name, "EQ_Q");
    // This is the id that the table skips, so it must give null and not a neighbouring entry.
    EXPECT_EQ(FindPropertyByDispid(0x68030002), nullptr);
}

TEST_F(Properties, TableEntriesCarryTheTypedAccessors)
{
    const auto& hlpType = *FindProperty("HLP_Type");
    hlpType.put(uc, PropertyValue::OfInteger(2));
    // The put value 2 is not what is stored: it becomes slope code 3 on the edges, and the getter
    // turns that back into 2.
    EXPECT_EQ(uc.Edge_Type(0, 1), 3);
    EXPECT_EQ(hlpType.get(uc).type, PropertyType::Integer);
    EXPECT_EQ(hlpType.get(uc).integer, 2);

    FindProperty("EQ_dB")->put(uc, PropertyValue::OfSingle(-4.5f));
    EXPECT_EQ(Get_EQ_dB(uc), -4.5f);
    FindProperty("LP_Enable")->put(uc, PropertyValue::OfBoolean(-1));
    EXPECT_EQ(FindProperty("LP_Enable")->get(uc).boolean, -1);
    FindProperty("Net_BackColor")->put(uc, PropertyValue::OfColor(0x123456));
    EXPECT_EQ(FindProperty("Net_BackColor")->get(uc).color, 0x123456u);
}

TEST_F(Properties, TableRefusesAValueOfAnotherType)
{
    // The caller coerces; a put given the wrong type stores nothing.
    EXPECT_EQ(ErrorOf([&] { FindProperty("EQ_F")->put(uc, PropertyValue::OfInteger(1000)); }), ErrorNumber::InvalidPropertyValue);
    EXPECT_EQ(Get_EQ_F(uc), 100.0f);
    // A colour and an integer are both whole numbers, yet the entry goes by the type tag and does
    // not convert one into the other.
    EXPECT_EQ(ErrorOf([&] { FindProperty("Net_BackColor")->put(uc, PropertyValue::OfInteger(7)); }), ErrorNumber::InvalidPropertyValue);
    EXPECT_EQ(uc.Net_BackColor, RGB(150, 150, 150));
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(Properties, NotifiesOnlyThePersistedSettingsWithTheirOwnName)
{
    const std::vector<std::string> notifying = { "EQ_Number", "dBF_BackColor", "Number_BackColor", "Net_BackColor", "Curve_BackColor",
        "BackColor1", "BackColor2", "LP_Enable", "HP_Enable", "dB_Max", "dB_Min" };
    for (const PropertyEntry& entry : UserControl1Properties()) {
        SCOPED_TRACE(std::string(entry.name));
        site.changed.clear();
        // Puts back the value just read, so the notification cannot depend on the value having
        // changed.
        entry.put(uc, entry.get(uc));
        bool notifies = std::find(notifying.begin(), notifying.end(), entry.name) != notifying.end();
        // Comparing the whole list catches a wrong name, a second notification and one sent by a
        // property that should stay silent.
        EXPECT_EQ(site.changed, notifies ? std::vector<std::string> { std::string(entry.name) } : std::vector<std::string> {});
    }
}

TEST_F(Properties, PutStepsRunInTheirOrder)
{
    // Net_BackColor notifies before its grid redraw, BackColor1 after it;
    // EQ_Number notifies before the markers are shown.
    const vandrel::framework::PictureData* gridBefore = nullptr;
    bool gridRedrawnAtNotify = false;
    bool markerShownAtNotify = false;
    // Runs inside the put, at the moment of notification. A grid redraw installs a new picture
    // object, so a changed pointer means that the grid has already been redrawn.
    site.onChange = [&](std::string_view) {
        gridRedrawnAtNotify = uc.Image1.GetPicture().get() != gridBefore;
        markerShownAtNotify = uc.LabelPEQ(0).Visible();
    };

    gridBefore = uc.Image1.GetPicture().get();
    Put_Net_BackColor(uc, 0x00FF00);
    EXPECT_FALSE(gridRedrawnAtNotify);
    // By the time the put returns the picture has been replaced, so the redraw did happen, only
    // after the notification.
    EXPECT_NE(uc.Image1.GetPicture().get(), gridBefore);

    gridBefore = uc.Image1.GetPicture().get();
    Put_BackColor1(uc, 0x202020);
    EXPECT_TRUE(gridRedrawnAtNotify);

    Put_EQ_Number(uc, 4);
    EXPECT_FALSE(markerShownAtNotify);
    EXPECT_EQ(Get_EQ_Number(uc), 4);
}

TEST_F(Properties, FailingRedrawKeepsWhatWasStored)
{
    // Band 0 at 0 Hz makes every sweep fail.
    uc.Band_F(0, 0) = 0;

    // Only the fact that an error is raised is checked here, not its number.
    EXPECT_NE(ErrorOf([&] { Put_BackColor1(uc, 0x202020); }), std::nullopt);
    EXPECT_EQ(Get_BackColor1(uc), 0x202020u);
    EXPECT_TRUE(site.changed.empty()) << "BackColor1 notifies after its redraw";

    EXPECT_NE(ErrorOf([&] { Put_Net_BackColor(uc, 0x00FF00); }), std::nullopt);
    EXPECT_EQ(Get_Net_BackColor(uc), 0x00FF00u);
    // The put fails too, but its notification had already gone out before the redraw. The list
    // holds this one name because the failed BackColor1 put added none.
    EXPECT_EQ(site.changed, std::vector<std::string> { "Net_BackColor" });

    EXPECT_NE(ErrorOf([&] { Put_LP_F(uc, 5000); }), std::nullopt);
    EXPECT_EQ(Get_LP_F(uc), 5000);
    // The flag is cleared when the markers are placed. The sweep fails before that step, so the
    // flag stays at -1 and the placement is still owed.
    EXPECT_EQ(uc.Markers_Dirty, -1) << "the marker step did not run";
}

TEST_F(Properties, PlainValuesRoundTrip)
{
    struct Case {
        const char* name;
        PropertyValue value;
    };
    // These values come back exactly as put, without clamping or normalising: a negative EQ_Type,
    // both ends of the 16-bit range, a Boolean of 1 that does not become -1, and colours with the
    // high bits set. The edge values pass through a Single, which holds every 16-bit integer
    // exactly.
    const Case cases[] = {
        { "EQ_Type", PropertyValue::OfInteger(1) },
        { "EQ_Type", PropertyValue::OfInteger(-7) },
        { "LP_Max", PropertyValue::OfInteger(15000) },
        { "HP_Max", PropertyValue::OfInteger(-32768) },
        { "LP_Min", PropertyValue::OfInteger(32767) },
        { "HP_Min", PropertyValue::OfInteger(0) },
        { "LP_F", PropertyValue::OfInteger(32767) },
        { "HP_F", PropertyValue::OfInteger(25) },
        { "Draw_Enble", PropertyValue::OfBoolean(0) },
        { "Draw_Enble", PropertyValue::OfBoolean(1) },
        { "Curve_BackColor", PropertyValue::OfColor(0x80000008) },
        { "BackColor2", PropertyValue::OfColor(0x00ABCDEF) },
        { "Number_BackColor", PropertyValue::OfColor(0xFFFFFFFF) },
        { "dBF_BackColor", PropertyValue::OfColor(0x00010203) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyEntry& entry = *FindProperty(c.name);
        entry.put(uc, c.value);
        PropertyValue back = entry.get(uc);
        // Stops the test if the type differs, since the switch below picks the member to compare
        // by that type.
        ASSERT_EQ(back.type, c.value.type);
        switch (back.type) {
        case PropertyType::Integer: EXPECT_EQ(back.integer, c.value.integer); break;
        case PropertyType::Boolean: EXPECT_EQ(back.boolean, c.value.boolean); break;
        case PropertyType::Color: EXPECT_EQ(back.color, c.value.color); break;
        // No case in the list is a Single; those values are compared bit by bit in
        // BandFloatsPassTheirBitsUnchanged.
        case PropertyType::Single: break;
        }
    }
}

TEST_F(Properties, BandFloatsPassTheirBitsUnchanged)
{
    // Selects the band directly and not through Put_EQ_Index, so no clamp or redraw takes part.
    uc.Sel_Band = 3;
    const Single values[] = { 1234.567f, -0.0f, std::numeric_limits<Single>::denorm_min(), 3.4e38f };
    using Put = void (*)(UserControl1&, Single);
    using Get = Single (*)(const UserControl1&);
    const std::pair<Put, Get> accessors[] = { { Put_EQ_F, Get_EQ_F }, { Put_EQ_Q, Get_EQ_Q }, { Put_EQ_dB, Get_EQ_dB } };
    // Held off, so that values no redraw could take still store.
    Put_Draw_Enble(uc, 0);
    for (auto [put, get] : accessors) {
        for (Single value : values) {
            put(uc, value);
            // Compares bits because -0.0f equals 0.0f under ==, so a lost sign would go unnoticed.
            EXPECT_EQ(std::bit_cast<uint32_t>(get(uc)), std::bit_cast<uint32_t>(value));
        }
    }
    // The last value of the loop must lie in the cell of band 3, which ties the accessors to the
    // selected band.
    EXPECT_EQ(std::bit_cast<uint32_t>(uc.Band_F(0, 3)), std::bit_cast<uint32_t>(3.4e38f));
}

TEST_F(Properties, Clamps)
{
    struct Case {
        const char* name;
        Integer put;
        Integer stored;
    };
    // Each limit works on one side only: dB_Max is capped at 18 but accepts -50, and dB_Min is
    // held at -24 but accepts 10, even above the dB_Max stored just before. The order of the rows
    // matters, since EQ_Number must end at 6 for EQ_Index 9 to become 6. That limit is the count
    // itself, not the count less one.
    const Case cases[] = {
        { "EQ_Number", 20, 15 },
        { "EQ_Number", 15, 15 },
        { "EQ_Number", 0, 0 },
        { "EQ_Number", 6, 6 },
        { "EQ_Index", 9, 6 },  // Band_Count is 6 from here on
        { "EQ_Index", 6, 6 },
        { "EQ_Index", 4, 4 },
        { "dB_Max", 30, 18 },
        { "dB_Max", 18, 18 },
        { "dB_Max", -50, -50 },
        { "dB_Min", -40, -24 },
        { "dB_Min", -24, -24 },
        { "dB_Min", 10, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.put));
        const PropertyEntry& entry = *FindProperty(c.name);
        entry.put(uc, PropertyValue::OfInteger(c.put));
        EXPECT_EQ(entry.get(uc).integer, c.stored);
    }
}

TEST_F(Properties, HLP_TypeSetsOneCodeOnBothEdges)
{
    struct Case {
        Integer put, code, readBack;
    };
    // Only 1 selects code 0; every other value tried, negative ones included, selects code 3.
    // Reading goes the other way, with code 0 giving 1 and any other code giving 2, so 7 is stored
    // as 3 and comes back as 2.
    const Case cases[] = { { 2, 3, 2 }, { 1, 0, 1 }, { 0, 3, 2 }, { 7, 3, 2 }, { -1, 3, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        Put_HLP_Type(uc, c.put);
        EXPECT_EQ(uc.Edge_Type(0, 0), c.code);
        EXPECT_EQ(uc.Edge_Type(0, 1), c.code);
        EXPECT_EQ(Get_HLP_Type(uc), c.readBack);
    }
    // Any code of the low-pass edge other than 0 reads back as 2.
    uc.Edge_Type(0, 0) = 9;
    EXPECT_EQ(Get_HLP_Type(uc), 2);
}

TEST_F(Properties, HLP_TypeRePlacesOnlyTheLowPassMarker)
{
    // Parks both edge markers at a position the mapping would not give, so that the one still at
    // 123 afterwards is known not to have been placed again.
    uc.LabelHLP(0).SetLeft(123);
    uc.LabelHLP(1).SetLeft(123);
    Put_HLP_Type(uc, 2);
    // The low-pass cutoff is 10000 Hz, so the marker's centre lies ln(10000 / 20), about 6.21,
    // times X_Scale to the right of Left_Margin.
    EXPECT_NEAR(uc.LabelHLP(0).Left(), CentredLeft(10000, uc.LabelHLP(0).Width()), 0.01);
    EXPECT_EQ(uc.LabelHLP(1).Left(), 123);
}

TEST_F(Properties, RoundedGetsRoundHalfToEvenAndOverflow)
{
    using Get = Integer (*)(const UserControl1&);
    // The cell is a reference into the control's own table, so a test can plant fractions, NaN and
    // infinity there. The puts take an Integer and could not store them.
    struct Getter {
        const char* name;
        Get get;
        Single& cell;
    };
    const Getter getters[] = {
        { "LP_F", Get_LP_F, uc.Edge_F(0, 0) },
        { "HP_F", Get_HP_F, uc.Edge_F(0, 1) },
        { "LP_Max", Get_LP_Max, uc.Edge_Max(0, 0) },
        { "HP_Max", Get_HP_Max, uc.Edge_Max(0, 1) },
        { "LP_Min", Get_LP_Min, uc.Edge_Min(0, 0) },
        { "HP_Min", Get_HP_Min, uc.Edge_Min(0, 1) },
    };
    struct Case {
        Single stored;
        std::optional<Integer> readBack;  // nothing: the overflow error
    };
    // Halves go to the even neighbour, so 1234.5 gives 1234 but 1235.5 gives 1236. The range is
    // tested after rounding, which makes its two ends differ: 32767.5 rounds to 32768 and
    // overflows, while -32768.5 rounds to -32768 and still fits.
    const Case cases[] = {
        { 1234.5f, 1234 },
        { 1235.5f, 1236 },
        { 1235.4f, 1235 },
        { -0.5f, 0 },
        { -2.5f, -2 },
        { 32767.4f, 32767 },
        { 32767.5f, std::nullopt },
        { -32768.5f, -32768 },
        { -32769.0f, std::nullopt },
        { 1e30f, std::nullopt },
        { std::numeric_limits<Single>::infinity(), std::nullopt },
        { std::numeric_limits<Single>::quiet_NaN(), std::nullopt },
    };
    for (const Getter& getter : getters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(getter.name) + " holding " + std::to_string(c.stored));
            getter.cell = c.stored;
            if (c.readBack) {
                EXPECT_EQ(getter.get(uc), *c.readBack);
            } else {
                // The overflow must come out of the typed getter and also out of the table entry,
                // which may not swallow or replace it.
                EXPECT_EQ(ErrorOf([&] { getter.get(uc); }), ErrorNumber::Overflow);
                EXPECT_EQ(ErrorOf([&] { FindProperty(getter.name)->get(uc); }), ErrorNumber::Overflow);
            }
        }
    }
}

TEST_F(Properties, EdgeValuesAreStoredAsFloats)
{
    Put_LP_Max(uc, 15000);
    Put_HP_Min(uc, -3);
    EXPECT_EQ(uc.Edge_Max(0, 0), 15000.0f);
    EXPECT_EQ(uc.Edge_Min(0, 1), -3.0f);
    Put_HP_F(uc, 200);
    EXPECT_EQ(uc.Edge_F(0, 1), 200.0f);
}

TEST_F(Properties, DrawEnbleHoldsOffParameterRedraws)
{
    Put_EQ_Index(uc, 2);
    Put_Draw_Enble(uc, 0);
    // Cleared only after the redraws are held off, because Put_EQ_Index above still ran with them
    // on and could leave segments behind.
    ForgetCurve();
    const Single bandMarkerLeft = uc.LabelPEQ(2).Left();

    Put_EQ_F(uc, 1000);
    Put_EQ_dB(uc, 6);
    Put_EQ_Q(uc, 2);
    Put_EQ_Type(uc, 0);
    Put_LP_Enable(uc, -1);
    Put_HLP_Type(uc, 2);
    EXPECT_EQ(uc.Band_F(0, 2), 1000.0f);
    EXPECT_FALSE(CurveRedrawn());
    // The puts leave the flag set, so the held-off marker placement is remembered and made up for
    // by the next redraw.
    EXPECT_EQ(uc.Markers_Dirty, -1);
    EXPECT_EQ(uc.LabelPEQ(2).Left(), bandMarkerLeft);

    // The edge placement runs all the same.
    Put_HP_F(uc, 200);
    EXPECT_FALSE(CurveRedrawn());
    EXPECT_NEAR(uc.LabelHLP(1).Left(), CentredLeft(200, uc.LabelHLP(1).Width()), 0.01);

    // Only -1 redraws; turning it back on does not redraw by itself.
    Put_Draw_Enble(uc, 1);
    Put_EQ_dB(uc, 6);
    Put_Draw_Enble(uc, -1);
    EXPECT_FALSE(CurveRedrawn());

    // The next redraw places the selected band's marker and the Q marks.
    Put_EQ_dB(uc, 6);
    EXPECT_TRUE(CurveRedrawn());
    EXPECT_EQ(uc.Markers_Dirty, 0);
    const vandrel::framework::Label& marker = uc.LabelPEQ(2);
    EXPECT_NEAR(marker.Left(), CentredLeft(1000, marker.Width()), 0.01);
    // The Q mark stands 720 / Q to the right of the marker's centre. Q was put as 2 while redraws
    // were held off, so the distance is 360, which also shows that the stored value reached this
    // redraw.
    EXPECT_NEAR(uc.Shape2(1).Left(), marker.Left() + marker.Width() / 2.0 + 720.0 / 2, 0.01);
}

TEST_F(Properties, SomePutsRedrawWhateverDrawEnbleHolds)
{
    Put_Draw_Enble(uc, 0);
    const std::pair<const char*, PropertyValue> puts[] = {
        { "EQ_Number", PropertyValue::OfInteger(4) },
        { "Net_BackColor", PropertyValue::OfColor(0x00FF00) },
        { "Curve_BackColor", PropertyValue::OfColor(0x00FFFF) },
        { "BackColor1", PropertyValue::OfColor(0x101010) },
    };
    for (const auto& [name, value] : puts) {
        SCOPED_TRACE(name);
        // Cleared before every put, so each property has to cause a redraw of its own and cannot
        // pass on the segments of the one before it.
        ForgetCurve();
        FindProperty(name)->put(uc, value);
        EXPECT_TRUE(CurveRedrawn());
    }
    // The curve in its colour, over a grid in its colour on the new background.
    EXPECT_EQ(uc.Picture1.Lines().back().color, 0x00FFFFu);
    // The line colour comes from the Net_BackColor put and the background from the later
    // BackColor1 put, so the last redraw has to use both stored colours.
    const vandrel::framework::PictureData& grid = *uc.Image1.GetPicture();
    EXPECT_EQ(grid.background, 0x101010u);
    ASSERT_FALSE(grid.lines.empty());
    EXPECT_EQ(grid.lines.front().color, 0x00FF00u);
}

TEST_F(Properties, ColourPutsWithoutRedraw)
{
    ForgetCurve();
    const auto gridBefore = uc.Image1.GetPicture();

    Put_Number_BackColor(uc, 0x00ABCDEF);
    // All fifteen markers take the colour, including those that are hidden, so a band shown later
    // already has it.
    for (Integer i = 0; i <= 14; ++i)
        EXPECT_EQ(uc.LabelPEQ(i).ForeColor(), 0x00ABCDEFu) << i;
    EXPECT_EQ(uc.LabelHLP(0).ForeColor(), 0x00ABCDEFu);
    EXPECT_EQ(uc.LabelHLP(1).ForeColor(), 0x00ABCDEFu);
    EXPECT_EQ(uc.Shape2(0).BorderColor(), 0x00ABCDEFu);
    EXPECT_EQ(uc.Shape2(1).BorderColor(), 0x00ABCDEFu);

    Put_dBF_BackColor(uc, 0x00123456);
    // The counts are checked first because ForEach over an empty array would compare nothing and
    // still pass.
    EXPECT_EQ(uc.LabeldB.Count(), 6);
    EXPECT_EQ(uc.LabelF.Count(), 10);
    uc.LabeldB.ForEach([](const vandrel::framework::Label& label) { EXPECT_EQ(label.ForeColor(), 0x00123456u); });
    uc.LabelF.ForEach([](const vandrel::framework::Label& label) { EXPECT_EQ(label.ForeColor(), 0x00123456u); });
    // Changes one label behind the property's back to show that the getter reads this label and
    // not a stored copy of the colour.
    uc.LabeldB(0).SetForeColor(0x00000042);
    EXPECT_EQ(Get_dBF_BackColor(uc), 0x00000042u) << "read back from LabeldB(0)";

    Put_BackColor2(uc, 0x00000096);
    EXPECT_EQ(uc.UserControl.BackColor(), 0x00000096u);

    EXPECT_FALSE(CurveRedrawn());
    EXPECT_EQ(uc.Image1.GetPicture(), gridBefore);
}

TEST_F(Properties, EQ_NumberShowsAndPlacesTheMarkers)
{
    uc.Band_dB(0, 2) = -6;
    Put_EQ_Number(uc, 3);
    for (Integer i = 0; i <= 14; ++i)
        EXPECT_EQ(uc.LabelPEQ(i).Visible(), i < 3) << i;
    for (Integer i = 0; i < 3; ++i)
        EXPECT_EQ(uc.LabelPEQ(i).ForeColor(), uc.Number_BackColor) << i;
    const vandrel::framework::Label& marker = uc.LabelPEQ(2);
    EXPECT_NEAR(marker.Left(), CentredLeft(300, marker.Width()), 0.01);
    // The vertical position is (20 - dB) times Y_Scale, so a gain of -6 lies 26 scale units down.
    // The marker's top is then 20 below that point.
    EXPECT_NEAR(marker.Top(), (20 + 6) * uc.Y_Scale + 20, 0.01) << "a cut hangs below its point";

    Put_EQ_Number(uc, 20);
    EXPECT_EQ(Get_EQ_Number(uc), 15);
    for (Integer i = 0; i <= 14; ++i)
        EXPECT_TRUE(uc.LabelPEQ(i).Visible()) << i;
    // A sweep has 254 points of its own plus one for each band, so 15 bands give 269.
    EXPECT_EQ(uc.Curve().count, 254u + 15u) << "each band centre is a sweep point of its own";

    Put_EQ_Number(uc, 0);
    for (Integer i = 0; i <= 14; ++i)
        EXPECT_FALSE(uc.LabelPEQ(i).Visible()) << i;
    // With no bands left there is nothing for the Q marks to stand around, so they and both Image2
    // elements are hidden along with the markers.
    EXPECT_FALSE(uc.Shape2(0).Visible());
    EXPECT_FALSE(uc.Shape2(1).Visible());
    EXPECT_FALSE(uc.Image2(0).Visible());
    EXPECT_FALSE(uc.Image2(1).Visible());
}

TEST_F(Properties, EQ_NumberMovesTheQMarksToBandZero)
{
    Put_EQ_Index(uc, 4);
    Put_Draw_Enble(uc, 0);
    Put_EQ_Number(uc, 3);
    // The curve is swept again although redraws are held off: 254 points plus 3 bands.
    EXPECT_EQ(uc.Curve().count, 254u + 3u);
    const vandrel::framework::Label& marker = uc.LabelPEQ(0);
    // The Q marks go to band 0, 720 / 10 = 72 from its centre, while the stored selection stays at
    // 4, as the last check shows. Marks and selection can therefore differ after a change of
    // EQ_Number.
    EXPECT_NEAR(uc.Shape2(1).Left(), marker.Left() + marker.Width() / 2.0 + 720.0 / 10, 0.01);
    EXPECT_TRUE(uc.Shape2(0).Visible());
    EXPECT_EQ(Get_EQ_Index(uc), 4);
}

TEST_F(Properties, NegativeEQ_NumberIsRefusedBeforeAnythingChanges)
{
    Put_EQ_Number(uc, 4);
    site.changed.clear();
    ForgetCurve();
    // A count that is too high is clamped to 15, but a negative one raises an error. That check
    // comes before the store, the notification and the redraw, so the count of 4 and its markers
    // remain.
    EXPECT_EQ(ErrorOf([&] { Put_EQ_Number(uc, -1); }), ErrorNumber::InvalidPropertyValue);
    EXPECT_EQ(ErrorOf([&] { Put_EQ_Number(uc, -32768); }), ErrorNumber::InvalidPropertyValue);
    EXPECT_EQ(Get_EQ_Number(uc), 4);
    EXPECT_TRUE(site.changed.empty());
    EXPECT_TRUE(uc.LabelPEQ(3).Visible());
    EXPECT_FALSE(CurveRedrawn());
}

TEST_F(Properties, EQ_IndexSelectsWithoutShowingOrNotifying)
{
    // The control starts with a band count of 6, so 9 is cut down to 6. That is one past the last
    // counted band, whose marker exists but is hidden.
    Put_EQ_Index(uc, 9);
    EXPECT_EQ(Get_EQ_Index(uc), 6);
    EXPECT_FALSE(uc.LabelPEQ(6).Visible());
    // The Q marks stand around the hidden marker of band 6 (700 Hz).
    const vandrel::framework::Label& marker = uc.LabelPEQ(6);
    EXPECT_NEAR(marker.Left(), CentredLeft(700, marker.Width()), 0.01);
    EXPECT_NEAR(uc.Shape2(1).Left(), marker.Left() + marker.Width() / 2.0 + 72, 0.01);

    Put_EQ_F(uc, 5000);
    EXPECT_EQ(uc.Band_F(0, 6), 5000.0f);
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(Properties, SelectionWithoutAMarkerIsStoredAndTheRedrawFails)
{
    // Band 15 has table cells but no marker.
    Put_EQ_Number(uc, 15);
    // A count of 15 lets index 15 through the clamp, but markers exist only for 0 to 14. The
    // selection is stored before the redraw looks for the marker, so it stays after the error.
    EXPECT_EQ(ErrorOf([&] { Put_EQ_Index(uc, 15); }), ErrorNumber::ControlArrayElementMissing);
    EXPECT_EQ(Get_EQ_Index(uc), 15);
    EXPECT_EQ(ErrorOf([&] { Put_EQ_F(uc, 2000); }), ErrorNumber::ControlArrayElementMissing);
    EXPECT_EQ(uc.Band_F(0, 15), 2000.0f);

    // Below band 0 there are neither markers nor table cells.
    EXPECT_EQ(ErrorOf([&] { Put_EQ_Index(uc, -1); }), ErrorNumber::ControlArrayElementMissing);
    // There is no lower clamp, so -1 remains selected. Until a valid index is put, the band
    // accessors fail on the table subscript itself.
    EXPECT_EQ(Get_EQ_Index(uc), -1);
    EXPECT_EQ(ErrorOf([&] { Get_EQ_F(uc); }), ErrorNumber::SubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { Put_EQ_Q(uc, 2); }), ErrorNumber::SubscriptOutOfRange);

    // Held off, the selection stores without an error; a valid one recovers.
    Put_Draw_Enble(uc, 0);
    Put_EQ_Index(uc, -3);
    EXPECT_EQ(Get_EQ_Index(uc), -3);
    Put_Draw_Enble(uc, -1);
    Put_EQ_Index(uc, 2);
    EXPECT_EQ(Get_EQ_F(uc), 300.0f);
    EXPECT_EQ(uc.Markers_Dirty, 0);
}

TEST_F(Properties, ValuesNoRedrawCanTakeAreStoredAndReported)
{
    uc.Sel_Band = 1;
    EXPECT_NE(ErrorOf([&] { Put_EQ_Q(uc, 0); }), std::nullopt);
    EXPECT_EQ(Get_EQ_Q(uc), 0.0f);
    EXPECT_NE(ErrorOf([&] { Put_EQ_F(uc, -100); }), std::nullopt);
    EXPECT_EQ(Get_EQ_F(uc), -100.0f);
    EXPECT_NE(ErrorOf([&] { Put_EQ_F(uc, std::numeric_limits<Single>::quiet_NaN()); }), std::nullopt);
    EXPECT_TRUE(std::isnan(Get_EQ_F(uc)));
    // Good values put afterwards recover the control.
    EXPECT_NE(ErrorOf([&] { Put_EQ_F(uc, 200); }), std::nullopt);
    // Q was still 0 when 200 Hz was put, so that put raised an error too. Only now are both values
    // usable, and the redraw runs through to the markers and clears the flag.
    Put_EQ_Q(uc, 10);
    EXPECT_EQ(uc.Markers_Dirty, 0);

    // An edge that is off is not in the curve, but its marker is placed.
    EXPECT_EQ(ErrorOf([&] { Put_LP_F(uc, 0); }), ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(Get_LP_F(uc), 0);
    // Placing the marker needs the logarithm of f / 20, which does not exist for zero or negative
    // frequencies. The value is stored first, so it can still be read back.
    EXPECT_EQ(ErrorOf([&] { Put_HP_F(uc, -20); }), ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(Get_HP_F(uc), -20);
    // Neither call is wrapped, so an error from either would fail the test; valid frequencies must
    // be enough to recover.
    Put_LP_F(uc, 10000);
    Put_HP_F(uc, 100);
}

TEST_F(Properties, EdgeSwitchesShowTheMarkerAndTheFilter)
{
    // Looks for a sweep point with exactly this frequency. The explicit failure is needed because
    // the 0 returned for a missing point would otherwise satisfy the checks that expect a flat
    // curve.
    auto curveAt = [&](Single f) {
        for (size_t i = 0; i < uc.Curve().count; ++i) {
            if (uc.Curve().points[i].F == f)
                return uc.Curve().points[i].dB;
        }
        ADD_FAILURE() << f << " Hz is no sweep point";
        return Single(0);
    };

    Put_LP_Enable(uc, -1);
    const vandrel::framework::Label& low = uc.LabelHLP(0);
    EXPECT_TRUE(low.Visible());
    EXPECT_NEAR(low.Left(), CentredLeft(10000, low.Width()), 0.01);
    EXPECT_NEAR(low.Top(), 20 * uc.Y_Scale - low.Height() / 2.0, 0.01) << "centred on the 0 dB line";
    // 16000 Hz lies above the 10000 Hz cutoff, so the low-pass filter must have pulled the curve
    // down there.
    EXPECT_LT(curveAt(16000), -3);

    Put_LP_Enable(uc, 0);
    EXPECT_FALSE(low.Visible());
    EXPECT_EQ(curveAt(16000), 0);

    // 1 is stored as it came: the marker shows, but only -1 switches the filter on.
    Put_HP_Enable(uc, 1);
    EXPECT_EQ(Get_HP_Enable(uc), 1);
    EXPECT_TRUE(uc.LabelHLP(1).Visible());
    EXPECT_EQ(curveAt(62.5f), 0);
    Put_HP_Enable(uc, -1);
    EXPECT_LT(curveAt(62.5f), -3);
}

// Each edge's slope code of its own, any of the nine alignments: the curve
// at the cutoff is the product of the alignment's section Qs (Butterworth
// -3 dB, Bessel-type -4.8 dB a section, Linkwitz-Riley -6 dB). HLP_Type
// reads as before from the low-pass code; a code outside 0..8 is refused
// before anything is stored.
TEST(EdgeSlopes, EveryCodeOnEitherEdge)
{
    // The values follow a pattern of three. Codes 1, 4 and 7 have one, two and four sections at
    // about -4.78 dB each, hence -4.78, -9.56 and -19.11, while codes 0, 3 and 6 stay near -3 dB
    // and codes 2, 5 and 8 near -6 dB.
    const double atCutoff[] = { -3.01, -4.78, -6.02, -3.01, -9.56, -6.02, -3.10, -19.11, -6.03 };
    // Built without the fixture: no site is attached and Resize is not called, so the puts and
    // ResponseAt have to work on a control that is only initialised.
    UserControl1 uc;
    Initialize(uc);
    Put_LP_F(uc, 1000);
    Put_LP_Enable(uc, -1);
    for (Integer code = 0; code < 9; ++code) {
        Put_LP_Slope(uc, code);
        EXPECT_EQ(Get_LP_Slope(uc), code);
        EXPECT_EQ(uc.Edge_Type(0, 1), 0) << "the high-pass edge keeps its code";
        EXPECT_EQ(Get_HLP_Type(uc), code == 0 ? 1 : 2);
        EXPECT_NEAR(ResponseAt(uc, 1000), atCutoff[code], 0.05) << "code " << code;
    }
    // The low-pass filter is switched off first, because its own loss at 1000 Hz would otherwise
    // add to that of the high-pass edge measured at the same frequency.
    Put_LP_Enable(uc, 0);
    Put_HP_F(uc, 1000);
    Put_HP_Enable(uc, -1);
    for (Integer code = 0; code < 9; ++code) {
        Put_HP_Slope(uc, code);
        EXPECT_EQ(Get_HP_Slope(uc), code);
        // The first loop ended with code 8 on the low-pass edge, and changing the high-pass code
        // must leave it there.
        EXPECT_EQ(uc.Edge_Type(0, 0), 8);
        EXPECT_NEAR(ResponseAt(uc, 1000), atCutoff[code], 0.05) << "code " << code;
    }
    // Codes just outside the range on either side and one far beyond it are refused, not clamped.
    // Both edges still hold the 8 left by the loops, so nothing was stored before the error.
    for (Integer code : { -1, 9, 300 }) {
        EXPECT_THROW(Put_LP_Slope(uc, code), RuntimeError);
        EXPECT_THROW(Put_HP_Slope(uc, code), RuntimeError);
    }
    EXPECT_EQ(uc.Edge_Type(0, 0), 8);
    EXPECT_EQ(uc.Edge_Type(0, 1), 8);
    // HLP_Type keeps its behaviour: one code for both edges.
    Put_HLP_Type(uc, 1);
    EXPECT_EQ(Get_LP_Slope(uc), 0);
    EXPECT_EQ(Get_HP_Slope(uc), 0);
}
