/*
 * Saves a control's properties into a bag and reads them back, checking values, defaults, order
 * and side effects. A recording bag shows the exact calls WriteProperties and ReadProperties make,
 * while the JSON bag carries values through real text. A read collects and checks its entries
 * before it changes the control, so a bad entry leaves the old state whole. Entries that are
 * absent set their defaults, which differ in places from the state Initialize creates. The last
 * three tests cover optional entries that appear in a bag only when they are needed.
 */
#include "control/persistence.h"
#include "control/initialization.h"

#include "control/properties.h"
#include "tests/support/json_property_bag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace vandrel;
using vandrel::framework::ErrorNumber;
using vandrel::framework::JsonPropertyBag;
using vandrel::framework::PropertyType;
using vandrel::framework::RuntimeError;

namespace {

// Keeps the names in the order they were reported, repeats included, so tests can check both which
// notifications came and that none did.
class RecordingSite final : public vandrel::framework::ControlSite {
public:
    void PropertyChanged(std::string_view name) override { changed.emplace_back(name); }
    std::vector<std::string> changed;
};

// Records every call; reads answer from `stored` or with the default.
class RecordingBag final : public vandrel::framework::PropertyBag {
public:
    struct Write {
        std::string name;
        PropertyValue value, defaultValue;
    };

    // Returns a stored value as it is, even when its type differs from the default's; unlike the
    // JSON bag it converts nothing. That lets a test hand the control a value of the wrong type.
    PropertyValue ReadProperty(std::string_view name, const PropertyValue& defaultValue) override
    {
        // Logged before the lookup, so missing and repeated names are recorded too.
        reads.emplace_back(name);
        auto found = stored.find(std::string(name));
        return found != stored.end() ? found->second : defaultValue;
    }
    void WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue& defaultValue) override
    {
        writes.push_back({ std::string(name), value, defaultValue });
    }

    std::map<std::string, PropertyValue> stored;
    std::vector<std::string> reads;
    std::vector<Write> writes;
};

// The raw bits of a value of either type, for comparing.
uint32_t Bits(const PropertyValue& value)
{
    // The 16-bit types go through uint16_t so that negative values are not sign-extended: -1
    // becomes 0xFFFF and -24 becomes 65512. None of the expected entries is a Single, so that case
    // has no bits to give; the test compares the types separately.
    switch (value.type) {
    case PropertyType::Integer: return static_cast<uint16_t>(value.integer);
    case PropertyType::Boolean: return static_cast<uint16_t>(value.boolean);
    case PropertyType::Color: return value.color;
    case PropertyType::Single: return 0;
    }
    return 0;
}

// What the twelve entries of a control are, as a Write puts them in a bag.
std::string Snapshot(const UserControl1& uc)
{
    // Values equal to their bag default are left out of the text. Two controls therefore give the
    // same string when their saved properties agree, whatever their unsaved state.
    JsonPropertyBag bag;
    WriteProperties(uc, bag);
    return bag.Dump();
}

JsonPropertyBag Parsed(std::string_view text)
{
    auto result = JsonPropertyBag::Parse(text);
    EXPECT_TRUE(result.bag) << result.error;
    return result.bag ? std::move(*result.bag) : JsonPropertyBag();
}

class Persistence : public testing::Test {
protected:
    Persistence()
    {
        // Attached before Initialize, so anything reported during creation would be recorded too.
        // EmptyBagGivesTheDefaults relies on creation reporting nothing.
        uc.Site = &site;
        Initialize(uc);
    }

    // Markers 1..count shown, the others hidden, all in the marker colour.
    void ExpectBandMarkersShown(Integer count)
    {
        // Covers all 15 markers, so a count of 0 demands that each one is hidden and 15 that each
        // is shown.
        for (Integer i = 0; i <= 14; ++i) {
            EXPECT_EQ(uc.LabelPEQ(i).Visible(), i < count) << i;
            EXPECT_EQ(uc.LabelPEQ(i).ForeColor(), uc.Number_BackColor) << i;
        }
    }

    // Declared before the control, so it is destroyed after it: the control holds a pointer to the
    // site.
    RecordingSite site;
    UserControl1 uc;
};

}

TEST_F(Persistence, WriteGivesTheTwelveEntriesInOrder)
{
    Put_HLP_Type(uc, 2);
    Put_LP_Enable(uc, -1);
    // Drops the notifications of the two property changes above, so the last check sees only what
    // the write itself reports.
    site.changed.clear();
    RecordingBag bag;
    WriteProperties(uc, bag);

    struct Expected {
        const char* name;
        PropertyType type;
        uint32_t value, defaultValue;
    };
    // Each default is the one given to the bag, not the control's initial value. A new control has
    // 6 bands but the default is 5, and its colours such as 0x80000008 are defaulted to plain
    // ones.
    const Expected expected[] = {
        { "EQ_Number", PropertyType::Integer, 6, 5 },
        { "Net_BackColor", PropertyType::Color, 0x969696, 0x969696 },
        { "Curve_BackColor", PropertyType::Color, 0x0000FF, 0x0000FF },
        { "dBF_BackColor", PropertyType::Color, 0x80000006, 0 },
        { "BackColor1", PropertyType::Color, 0x80000008, 0 },
        { "BackColor2", PropertyType::Color, 0x8000000F, 0x000096 },
        { "HP_Enable", PropertyType::Boolean, 0, 0 },
        { "LP_Enable", PropertyType::Boolean, 0xFFFF, 0 },
        { "dB_Max", PropertyType::Integer, 12, 12 },
        { "dB_Min", PropertyType::Integer, static_cast<uint16_t>(-24), static_cast<uint16_t>(-24) },
        { "Number_BackColor", PropertyType::Color, 0xFFFFFF, 0xFFFFFF },
        { "HLP_Type", PropertyType::Integer, 3, 0 },  // the code, not the property's 2
    };
    // Fatal, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(bag.writes.size(), std::size(expected));
    for (size_t i = 0; i < bag.writes.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(bag.writes[i].name, expected[i].name);
        EXPECT_EQ(bag.writes[i].value.type, expected[i].type);
        EXPECT_EQ(bag.writes[i].defaultValue.type, expected[i].type);
        EXPECT_EQ(Bits(bag.writes[i].value), expected[i].value);
        EXPECT_EQ(Bits(bag.writes[i].defaultValue), expected[i].defaultValue);
    }
    EXPECT_TRUE(site.changed.empty());
}

TEST_F(Persistence, ReadAsksForTheEntriesInOrder)
{
    RecordingBag bag;
    ReadProperties(uc, bag);
    // The reading order differs from the writing order, and HLP_Type is asked for twice, which
    // makes 13 reads for twelve names. Optional entries such as GainScale are not asked for when
    // the bag lacks them.
    const std::vector<std::string> order = { "EQ_Number", "Net_BackColor", "Curve_BackColor", "dBF_BackColor", "BackColor1", "LP_Enable",
        "HP_Enable", "HLP_Type", "HLP_Type", "dB_Max", "dB_Min", "Number_BackColor", "BackColor2" };
    EXPECT_EQ(bag.reads, order);
}

TEST_F(Persistence, EmptyBagGivesTheDefaults)
{
    JsonPropertyBag bag;
    // An empty bag still changes the control: the band count drops from 6 to 5 and the initial
    // system colours give way to fixed ones.
    ReadProperties(uc, bag);

    EXPECT_EQ(uc.Band_Count, 5);
    EXPECT_EQ(uc.Net_BackColor, RGB(150, 150, 150));
    EXPECT_EQ(uc.Curve_BackColor, RGB(255, 0, 0));
    EXPECT_EQ(uc.Number_BackColor, RGB(255, 255, 255));
    EXPECT_EQ(uc.Picture1.BackColor(), 0u);
    EXPECT_EQ(uc.UserControl.BackColor(), RGB(150, 0, 0));
    uc.LabeldB.ForEach([](const vandrel::framework::Label& label) { EXPECT_EQ(label.ForeColor(), 0u); });
    uc.LabelF.ForEach([](const vandrel::framework::Label& label) { EXPECT_EQ(label.ForeColor(), 0u); });
    for (Integer e = 0; e < 2; ++e) {
        EXPECT_EQ(uc.Edge_On(0, e), 0);
        EXPECT_EQ(uc.Edge_Type(0, e), 0);
        EXPECT_FALSE(uc.LabelHLP(e).Visible());
        EXPECT_EQ(uc.LabelHLP(e).ForeColor(), RGB(255, 255, 255));
        EXPECT_EQ(uc.Shape2(e).BorderColor(), RGB(255, 255, 255));
    }
    EXPECT_EQ(uc.Drag_dB_Max, 12);
    EXPECT_EQ(uc.Drag_dB_Min, -24);
    ExpectBandMarkersShown(5);
    // Placed with the scale of the grid drawn at creation.
    const vandrel::framework::Label& marker = uc.LabelPEQ(4);
    // The frequency axis is logarithmic from 20 Hz. Band 4 stands at 500 Hz, so its marker is
    // centred at X_Scale times ln(25), about 3.22, right of the margin.
    EXPECT_NEAR(marker.Left(), uc.Left_Margin + uc.X_Scale * std::log(500 / 20.0) - marker.Width() / 2.0, 0.01);
    // The grid's top is 20 dB, so the 0 dB line lies 20 * Y_Scale down, and the marker stands 200
    // twips above it.
    EXPECT_NEAR(marker.Top(), 20 * uc.Y_Scale - 200, 0.01);

    // Of all the properties set by a read, just this one is reported to the site.
    EXPECT_EQ(site.changed, std::vector<std::string> { "Number_BackColor" });
    EXPECT_EQ(uc.Markers_Dirty, 0);
    EXPECT_EQ(uc.Image1.GetPicture()->background, 0u) << "the grid is drawn again on the read background";
    EXPECT_EQ(uc.Curve().count, 254u + 5u);
}

TEST_F(Persistence, RoundTripThroughJson)
{
    // Each value set in this group differs from its bag default, so it has to appear in the text.
    // HP_Enable stays 0 and is left out.
    Put_EQ_Number(uc, 9);
    Put_Net_BackColor(uc, 0x00112233);
    Put_Curve_BackColor(uc, 0x00445566);
    Put_dBF_BackColor(uc, 0x00778899);
    Put_BackColor1(uc, 0x80000005);
    Put_BackColor2(uc, 0x00AABBCC);
    Put_LP_Enable(uc, -1);
    Put_HLP_Type(uc, 2);
    Put_dB_Max(uc, 6);
    Put_dB_Min(uc, -12);
    Put_Number_BackColor(uc, 0x00DDEEFF);
    // Not persisted: these come from initialization on every load.
    Put_EQ_Index(uc, 3);
    Put_EQ_F(uc, 4321);
    Put_EQ_Q(uc, 1.5f);
    Put_EQ_dB(uc, -3);
    Put_EQ_Type(uc, 2);
    Put_LP_F(uc, 5000);
    Put_HP_F(uc, 40);
    Put_LP_Max(uc, 15000);
    Put_HP_Min(uc, 30);
    Put_Draw_Enble(uc, 0);

    JsonPropertyBag saved;
    WriteProperties(uc, saved);
    const std::string text = saved.Dump();
    EXPECT_NE(text.find("\"HLP_Type\": 3"), std::string::npos) << text;

    RecordingSite loadedSite;
    UserControl1 loaded;
    loaded.Site = &loadedSite;
    Initialize(loaded);
    // Parsed from the text into a new bag, so nothing can pass between the two controls except
    // what was saved.
    JsonPropertyBag bag = Parsed(text);
    ReadProperties(loaded, bag);

    EXPECT_EQ(Snapshot(loaded), Snapshot(uc));
    EXPECT_EQ(Get_EQ_Number(loaded), 9);
    EXPECT_EQ(Get_HLP_Type(loaded), 2);
    // The single HLP_Type entry sets the slope of both edges; its code 3 is the property value 2.
    EXPECT_EQ(loaded.Edge_Type(0, 1), 3);
    EXPECT_TRUE(loaded.LabelHLP(0).Visible());
    EXPECT_FALSE(loaded.LabelHLP(1).Visible());
    EXPECT_EQ(Get_dBF_BackColor(loaded), 0x00778899u);

    EXPECT_EQ(Get_EQ_Index(loaded), 0);
    EXPECT_EQ(Get_Draw_Enble(loaded), -1);
    // The loaded bands still have their creation values, such as 400 for band 3, so the 4321 set
    // on the first control did not travel.
    for (Integer b = 0; b < 16; ++b) {
        EXPECT_EQ(loaded.Band_F(0, b), (b + 1) * 100.0f);
        EXPECT_EQ(loaded.Band_Q(0, b), 10.0f);
        EXPECT_EQ(loaded.Band_dB(0, b), 0.0f);
        EXPECT_EQ(loaded.Band_Type(0, b), 0);
    }
    EXPECT_EQ(Get_LP_F(loaded), 10000);
    EXPECT_EQ(Get_HP_F(loaded), 100);
    EXPECT_EQ(Get_LP_Max(loaded), 20000);
    EXPECT_EQ(Get_HP_Min(loaded), 20);
}

TEST_F(Persistence, DefaultValuesMayBeLeftOut)
{
    JsonPropertyBag bag;
    WriteProperties(uc, bag);
    // A new control has 6 bands against a default of 5, so the count is written, while its grid
    // colour equals the default and is not.
    EXPECT_TRUE(bag.Contains("EQ_Number"));
    EXPECT_FALSE(bag.Contains("Net_BackColor"));

    Put_EQ_Number(uc, 5);
    // The same bag is used again on purpose: if a default value were merely skipped, the earlier 6
    // would remain and be loaded.
    WriteProperties(uc, bag);
    EXPECT_FALSE(bag.Contains("EQ_Number")) << "the earlier 6 is gone";

    UserControl1 loaded;
    // Starts with 6 bands, so the 5 checked below can only come from the missing entry's default.
    Initialize(loaded);
    ReadProperties(loaded, bag);
    EXPECT_EQ(Get_EQ_Number(loaded), 5);
    EXPECT_EQ(Snapshot(loaded), Snapshot(uc));
}

TEST_F(Persistence, BandCountIsTakenIntoZeroToFifteen)
{
    struct Case {
        Integer saved, bandCount;
    };
    // The upper bound is the number of markers, 15. Saved counts outside the range move to the
    // nearer end, so 100 gives 15 and -1 gives 0, and no error is raised.
    const Case cases[] = { { 16, 15 }, { 100, 15 }, { 32767, 15 }, { 15, 15 }, { 0, 0 }, { -1, 0 }, { -32768, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        RecordingBag bag;
        bag.stored["EQ_Number"] = PropertyValue::OfInteger(c.saved);
        // One control takes all cases in turn, so the step from 15 to 0 also proves that markers
        // already shown are hidden again.
        ReadProperties(uc, bag);
        EXPECT_EQ(uc.Band_Count, c.bandCount);
        ExpectBandMarkersShown(c.bandCount);
        // The first Q mark stands around the selected band's marker, so with no bands it must be
        // hidden as well.
        EXPECT_EQ(uc.Shape2(0).Visible(), c.bandCount > 0);
        EXPECT_EQ(uc.Markers_Dirty, 0);
    }
}

TEST_F(Persistence, SlopeCodesOutsideTheTableAreKept)
{
    Put_LP_Enable(uc, -1);
    // Finds the curve point at exactly 16000 Hz and returns its level. If there is no such point
    // the result is 0, which the check below then rejects.
    const Single referenceAt16k = [&] {
        for (size_t i = 0; i < uc.Curve().count; ++i) {
            if (uc.Curve().points[i].F == 16000)
                return uc.Curve().points[i].dB;
        }
        return Single(0);
    }();
    // With the low-pass edge on at 10000 Hz, 16000 Hz lies in the cut region. A level that is
    // clearly down makes the later comparison meaningful, since a flat curve could match by
    // accident.
    ASSERT_LT(referenceAt16k, -3);

    // One code just past the valid ones would not be enough: these try a small one above, a
    // negative one and the largest Integer.
    for (Integer code : { Integer(9), Integer(-5), Integer(32767) }) {
        SCOPED_TRACE(code);
        JsonPropertyBag bag = Parsed("{\"LP_Enable\": -1, \"HLP_Type\": " + std::to_string(code) + "}");
        ReadProperties(uc, bag);
        EXPECT_EQ(uc.Edge_Type(0, 0), code);
        EXPECT_EQ(uc.Edge_Type(0, 1), code);
        // The property cannot express such a code, so it reads as 2 while the stored code stays as
        // it was.
        EXPECT_EQ(Get_HLP_Type(uc), 2);
        // The edges go on responding as code 0, the last valid one.
        bool found = false;
        for (size_t i = 0; i < uc.Curve().count; ++i) {
            if (uc.Curve().points[i].F == 16000) {
                // Compared exactly, because the same slope and frequency must give the same
                // response, not merely a close one.
                EXPECT_EQ(uc.Curve().points[i].dB, referenceAt16k);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        JsonPropertyBag written;
        WriteProperties(uc, written);
        // The unknown code is written back unchanged, so loading and saving a control does not
        // lose it.
        EXPECT_EQ(written.ReadProperty("HLP_Type", PropertyValue::OfInteger(0)).integer, code);
    }
}

TEST_F(Persistence, BooleanEntriesTakeAnyNonZeroAsTrue)
{
    JsonPropertyBag bag = Parsed(R"({"LP_Enable": 1, "HP_Enable": 0})");
    ReadProperties(uc, bag);
    // The stored 1 comes back as -1, the one form of true that the control uses.
    EXPECT_EQ(Get_LP_Enable(uc), -1);
    EXPECT_EQ(Get_HP_Enable(uc), 0);
    EXPECT_TRUE(uc.LabelHLP(0).Visible());
}

TEST_F(Persistence, ReadTakesLimitsWithoutClamping)
{
    // The limits lie outside the usual 12 and -24 and are taken as they stand. The colour is the
    // signed form of 0x80000008.
    JsonPropertyBag bag = Parsed(R"({"dB_Max": 30, "dB_Min": -40, "dBF_BackColor": -2147483640})");
    ReadProperties(uc, bag);
    EXPECT_EQ(Get_dB_Max(uc), 30);
    EXPECT_EQ(Get_dB_Min(uc), -40);
    EXPECT_EQ(Get_dBF_BackColor(uc), 0x80000008u);
}

TEST_F(Persistence, UnreadableEntryLeavesTheControlAsItWas)
{
    struct Case {
        const char* bag;
        ErrorNumber error;
    };
    // Two cases put a good EQ_Number beside a bad entry. BackColor2 is the last of the twelve to
    // be read, so the 6 before it must not have been applied when the error is raised. A control
    // changed entry by entry would fail here.
    const Case cases[] = {
        { R"({"EQ_Number": "6"})", ErrorNumber::InvalidPropertyValue },
        { R"({"EQ_Number": 6, "BackColor2": [150]})", ErrorNumber::InvalidPropertyValue },
        { R"({"LP_Enable": true})", ErrorNumber::InvalidPropertyValue },
        { R"({"Number_BackColor": null})", ErrorNumber::InvalidPropertyValue },
        { R"({"EQ_Number": 70000})", ErrorNumber::Overflow },
        { R"({"EQ_Number": 9, "HLP_Type": 40000})", ErrorNumber::Overflow },
        { R"({"Net_BackColor": 4294967296})", ErrorNumber::Overflow },
        { R"({"dB_Min": -1e300})", ErrorNumber::Overflow },
    };
    // The low-pass edge and the 3 bands differ from the bag defaults, so a partly applied read
    // would show in the snapshot.
    Put_LP_Enable(uc, -1);
    Put_EQ_Number(uc, 3);
    const std::string before = Snapshot(uc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bag);
        site.changed.clear();
        JsonPropertyBag bag = Parsed(c.bag);
        try {
            ReadProperties(uc, bag);
            ADD_FAILURE() << "no error";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.number(), c.error);
        }
        EXPECT_EQ(Snapshot(uc), before);
        // A refused read must also stay silent, or the site would take the control as modified.
        EXPECT_TRUE(site.changed.empty());
        ExpectBandMarkersShown(3);
    }
    // The control goes on working.
    Put_EQ_Number(uc, 4);
    ExpectBandMarkersShown(4);
    EXPECT_EQ(uc.Markers_Dirty, 0);
}

TEST_F(Persistence, BagOfAnotherTypeIsRefused)
{
    // A bag that answers with a value of the wrong type is refused as well.
    RecordingBag bag;
    // The dB_Max entry is an Integer, so a Single is refused even though 6.0 would convert
    // exactly.
    bag.stored["dB_Max"] = PropertyValue::OfSingle(6.0f);
    EXPECT_THROW(ReadProperties(uc, bag), RuntimeError);
    // EQ_Number was read earlier and would have given its default of 5. The count is still 6, so
    // nothing was applied before the error.
    EXPECT_EQ(uc.Band_Count, 6);
    EXPECT_TRUE(site.changed.empty());
}

// GainScale is read only where the bag holds it; a code this control does
// not know shows the classic scale. A zoomed control's markers follow its
// scale at once.
TEST(GainScalePersistence, ReadWhereTheBagHoldsIt)
{
    struct Case {
        const char* json;
        Integer expected;
    };
    // A missing entry and the unknown codes 9 and -1 all give scale 0, without an error. Only the
    // known code 3 is kept.
    const Case cases[] = { { "{}", 0 }, { R"({"GainScale": 3})", 3 }, { R"({"GainScale": 9})", 0 }, { R"({"GainScale": -1})", 0 } };
    for (const Case& c : cases) {
        UserControl1 uc;
        Initialize(uc);
        auto parsed = JsonPropertyBag::Parse(c.json);
        ASSERT_TRUE(parsed.bag) << parsed.error;
        ReadProperties(uc, *parsed.bag);
        EXPECT_EQ(uc.Gain_Scale, c.expected) << c.json;
        // Scale 3 puts the top of the grid at 24 dB instead of 20, which moves the 0 dB line and
        // so the marker checked below.
        EXPECT_EQ(uc.Grid_TopdB, c.expected == 3 ? 24 : 20) << c.json;
        // Band 3 at 0 dB: its marker stands 200 twips above the 0 dB line.
        EXPECT_FLOAT_EQ(uc.LabelPEQ(2).Top(), static_cast<Single>(uc.Grid_TopdB * uc.Y_Scale - 200)) << c.json;
    }
}

// The high-pass code goes into the bag as "HP_Slope" only where it differs
// from the low-pass code that "HLP_Type" keeps; a bag without it sets both
// edges from "HLP_Type" as before.
TEST(EdgeSlopePersistence, AHighPassCodeOfItsOwnRoundTrips)
{
    UserControl1 saved;
    Initialize(saved);
    JsonPropertyBag same;
    // Sets both edges to the same code, so HLP_Type alone describes them and HP_Slope is not
    // needed.
    Put_HLP_Type(saved, 2);
    WriteProperties(saved, same);
    EXPECT_FALSE(same.Contains("HP_Slope"));

    Put_LP_Slope(saved, 5);
    Put_HP_Slope(saved, 7);
    JsonPropertyBag bag;
    WriteProperties(saved, bag);
    ASSERT_TRUE(bag.Contains("HP_Slope"));

    struct Case {
        const char* json;
        Integer lowPass, highPass;
    };
    // The null text stands for the bag saved above. The second case has no HP_Slope, so both edges
    // take 3. In the third, 9 is no known high-pass code, so that edge falls back to the 3 of
    // HLP_Type; an unknown HLP_Type itself would be kept.
    const Case cases[] = { { nullptr, 5, 7 }, { R"({"HLP_Type": 3})", 3, 3 }, { R"({"HLP_Type": 3, "HP_Slope": 9})", 3, 3 } };
    for (const Case& c : cases) {
        UserControl1 uc;
        Initialize(uc);
        if (c.json) {
            auto parsed = JsonPropertyBag::Parse(c.json);
            ASSERT_TRUE(parsed.bag) << parsed.error;
            ReadProperties(uc, *parsed.bag);
        } else {
            ReadProperties(uc, bag);
        }
        EXPECT_EQ(uc.Edge_Type(0, 0), c.lowPass) << (c.json ? c.json : "saved");
        EXPECT_EQ(uc.Edge_Type(0, 1), c.highPass) << (c.json ? c.json : "saved");
    }
}

// The bypass goes into the bag only while on, so a bag of a control never
// bypassed holds the classic entries alone; it comes back dimming the
// markers.
TEST(BypassPersistence, WrittenOnlyWhileOn)
{
    UserControl1 saved;
    Initialize(saved);
    JsonPropertyBag classic;
    WriteProperties(saved, classic);
    EXPECT_FALSE(classic.Contains("Bypass"));

    Put_Bypass(saved, -1);
    JsonPropertyBag bag;
    WriteProperties(saved, bag);
    ASSERT_TRUE(bag.Contains("Bypass"));

    UserControl1 loaded;
    Initialize(loaded);
    ReadProperties(loaded, bag);
    EXPECT_EQ(loaded.Bypass, -1);
    EXPECT_TRUE(loaded.LabelPEQ(0).Dimmed());
    // Reads a bag without the entry into a control that is bypassed. The absence has to switch the
    // bypass off and undim the markers; leaving the old state would carry it over from the
    // previous load.
    ReadProperties(loaded, classic);
    EXPECT_EQ(loaded.Bypass, 0);
    EXPECT_FALSE(loaded.LabelPEQ(0).Dimmed());
}
