/*
 * Checks the JSON picture of a control's state, from single numbers up to a whole control. The
 * state tests make a UserControl1, usually run Initialize on it, sometimes alter Set_Index, and
 * compare what StateToJson returns with fixed values or with the live object. Values computed at
 * run time are compared with the object as Single, those with a known start are written out.
 * Besides the fresh control, the tests cover a set index out of range, another set than the first,
 * and a control that was never initialized.
 */
#include "control/state_json.h"
#include "control/initialization.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

using namespace vandrel;
using nlohmann::json;

namespace {

// JSON numbers are read as double and narrowed before comparing. The text 0.1 parsed as double is
// not the double that 0.1f widens to, but both narrow to the same Single.
Single AsSingle(const json& value)
{
    return static_cast<Single>(value.get<double>());
}

}

// Widening 0.1f to double and printing that would give 0.10000000149011612. The short text is
// enough as long as it narrows back to the same Single. NaN and infinity have no form in JSON, so
// they become null.
TEST(StateJson, SinglesAreShortAndReadBackExactly)
{
    EXPECT_EQ(SingleToJson(0.1f).dump(), "0.1");
    EXPECT_EQ(SingleToJson(100.0f).dump(), "100.0");
    EXPECT_EQ(SingleToJson(-24.5f).dump(), "-24.5");
    EXPECT_EQ(SingleToJson(68.1f).dump(), "68.1");
    EXPECT_TRUE(SingleToJson(NAN).is_null());
    EXPECT_TRUE(SingleToJson(INFINITY).is_null());
    // The list takes in the smallest subnormal, the smallest normal and both largest values, where
    // shortening digits is most likely to lose the exact value. Each goes through text and back,
    // as a reader of the file would see it.
    for (Single value : { 1392.6377f, 1.0e-45f, FLT_MIN, FLT_MAX, -FLT_MAX, 3.14159265f, 16.1f, 20000.0f, -1.0354388e-06f }) {
        json j = SingleToJson(value);
        EXPECT_EQ(AsSingle(json::parse(j.dump())), value) << j.dump();
        EXPECT_LE(j.dump().size(), 16u) << j.dump();
    }
}

TEST(StateJson, FreshControl)
{
    UserControl1 uc;
    Initialize(uc);
    json j = StateToJson(uc);

    for (const char* name : { "Band_F", "Band_Q", "Band_dB", "Band_Type" })
        ASSERT_EQ(j.at(name).size(), 16u) << name;
    for (const char* name : { "Edge_F", "Edge_Type", "Edge_On", "Edge_Min", "Edge_Max" })
        ASSERT_EQ(j.at(name).size(), 2u) << name;
    // Band 0 starts at 100 Hz and band 15 at 1600 Hz. All sixteen are listed, though Band_Count
    // below is only 6.
    for (int b = 0; b < 16; ++b) {
        EXPECT_EQ(j["Band_F"][b], (b + 1) * 100.0);
        EXPECT_EQ(j["Band_Q"][b], 10.0);
        EXPECT_EQ(j["Band_dB"][b], 0.0);
        EXPECT_EQ(j["Band_Type"][b], 0);
    }
    EXPECT_EQ(j["Edge_F"], json::parse("[10000.0, 100.0]"));
    EXPECT_EQ(j["Edge_Min"], json::parse("[20.0, 20.0]"));
    EXPECT_EQ(j["Edge_Max"], json::parse("[20000.0, 20000.0]"));
    EXPECT_EQ(j["Edge_On"], json::parse("[0, 0]"));
    // Section_Q has a row of four for each of the two edges, and it is not picked by Set_Index:
    // the test with a corrupt index still finds both rows.
    ASSERT_EQ(j["Section_Q"].size(), 2u);
    EXPECT_EQ(j["Section_Q"][0].size(), 4u);
    EXPECT_EQ(j["Section_Q"][1].size(), 4u);

    EXPECT_EQ(j["Grid_BottomdB"], -30);
    EXPECT_EQ(j["Grid_TopdB"], 20);
    EXPECT_EQ(j["Grid_Divs"], 5);
    // The scales are compared with the control's own values as Single, and Y_Scale also as text,
    // so that a long decimal would be noticed.
    EXPECT_EQ(AsSingle(j["X_Scale"]), uc.X_Scale);
    EXPECT_EQ(AsSingle(j["Y_Scale"]), uc.Y_Scale);
    EXPECT_EQ(j["Y_Scale"].dump(), "62.7");
    EXPECT_EQ(j["Set_Index"], 0);
    EXPECT_EQ(j["Band_Count"], 6);
    EXPECT_EQ(j["Sel_Band"], 0);
    EXPECT_EQ(AsSingle(j["Last_X"]), uc.Last_X);
    EXPECT_EQ(AsSingle(j["Last_Y"]), uc.Last_Y);
    EXPECT_EQ(j["Drag_X0"], 0.0);
    EXPECT_EQ(j["Markers_Dirty"], 0);
    EXPECT_EQ(j["Curve_BackColor"], 0x0000FF);
    EXPECT_EQ(j["Net_BackColor"], 0x969696);
    EXPECT_EQ(j["Number_BackColor"], 0xFFFFFF);
    EXPECT_EQ(j["Drag_dB_Max"], 12);
    EXPECT_EQ(j["Drag_dB_Min"], -24);
    EXPECT_EQ(j["Left_Margin"], 100);
    // Printed as the number -1 and not as JSON true, unlike the Visible properties below.
    EXPECT_EQ(j["Draw_Enble"], -1);

    const json& controls = j["controls"];
    // JSON has no hexadecimal, so the colour stands in decimal: 2147483663 is 0x8000000F. With the
    // top bit set it must be written as an unsigned number.
    EXPECT_EQ(controls["UserControl"], json::parse(R"({"Width": 10380.0, "Height": 3765.0, "BackColor": 2147483663})"));
    const json& canvas = controls["Picture1"];
    EXPECT_EQ(canvas["Left"], 360.0);
    EXPECT_EQ(canvas["Top"], 0.0);
    EXPECT_EQ(canvas["Width"], 9135.0);
    EXPECT_EQ(canvas["Height"], 3135.0);
    EXPECT_EQ(canvas["Visible"], true);
    EXPECT_EQ(canvas["BackColor"], 0x80000008u);
    EXPECT_EQ(canvas["MousePointer"], 0);
    EXPECT_EQ(canvas["DrawWidth"], 2);
    EXPECT_EQ(canvas["Picture"], true);
    EXPECT_EQ(canvas["Lines"], uc.Picture1.Lines().size());
    // Only elements of a control array carry an Index; Picture1 stands alone.
    EXPECT_FALSE(canvas.contains("Index"));

    const json& markers = controls["LabelPEQ"];
    ASSERT_EQ(markers.size(), 15u);
    // The caption counts from 1 and the width follows its digits: marker 8 reads "9" and is 120
    // wide, marker 9 reads "10" and is 240 wide.
    for (int b = 0; b < 15; ++b) {
        EXPECT_EQ(markers[b]["Index"], b);
        EXPECT_EQ(markers[b]["Caption"], std::to_string(b + 1));
        EXPECT_EQ(markers[b]["ForeColor"], 0xFFFFFF);
        EXPECT_EQ(markers[b]["Visible"], false);
        EXPECT_EQ(markers[b]["Height"], 240.0);
        EXPECT_EQ(markers[b]["Width"], b < 9 ? 120.0 : 240.0);
    }
    ASSERT_EQ(controls["LabelHLP"].size(), 2u);
    EXPECT_EQ(controls["LabelHLP"][0]["Caption"], "L");
    EXPECT_EQ(controls["LabelHLP"][1]["Caption"], "H");
    EXPECT_EQ(controls["LabelHLP"][1]["ForeColor"], 0x8000000Eu);
    ASSERT_EQ(controls["Shape2"].size(), 2u);
    EXPECT_EQ(controls["Shape2"][0]["BorderColor"], 0x0000FF);
    EXPECT_EQ(controls["Shape2"][1]["BorderColor"], 0xFF00FF);
    EXPECT_EQ(controls["Shape2"][0]["Visible"], true);
    // Properties that a kind of control does not have are left out, not written as null.
    EXPECT_FALSE(controls["Shape2"][0].contains("Caption"));
    ASSERT_EQ(controls["Image2"].size(), 2u);
    EXPECT_EQ(controls["Image2"][0]["Width"], 135.0);
    EXPECT_EQ(controls["Image2"][0]["Picture"], false);
    EXPECT_EQ(controls["Image2"][0]["Left"], controls["Shape2"][0]["Left"]);
    const json& dB = controls["LabeldB"];
    ASSERT_EQ(dB.size(), 6u);
    // The captions run from Grid_TopdB, 20, down to Grid_BottomdB, -30, in steps of ten, which
    // makes six. Zero is padded with two blanks to the width of the others.
    const char* dBCaptions[] = { "+20", "+10", "  0", "-10", "-20", "-30" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dB[i]["Caption"], dBCaptions[i]);
    const json& f = controls["LabelF"];
    ASSERT_EQ(f.size(), 10u);
    const char* fCaptions[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f[i]["Caption"], fCaptions[i]);
    EXPECT_EQ(controls["Image1"]["Visible"], false);
    EXPECT_EQ(controls["Image1"]["Picture"], true);

    const json& curve = j["curve"];
    // The array must hold as many entries as the control counts, since the loop below indexes the
    // control's points by position in the JSON array.
    ASSERT_EQ(curve.size(), uc.Curve().count);
    ASSERT_GT(curve.size(), 254u);
    for (size_t i = 0; i < curve.size(); ++i) {
        // A curve point is written as an array in the order F, dB, x, y. With every band at 0 dB
        // and both edges off the curve is flat, so dB may differ from zero only by rounding.
        const CurvePoint& p = uc.Curve().points[i];
        ASSERT_EQ(curve[i].size(), 4u);
        EXPECT_EQ(AsSingle(curve[i][0]), p.F);
        EXPECT_EQ(AsSingle(curve[i][1]), p.dB);
        EXPECT_EQ(AsSingle(curve[i][2]), p.x);
        EXPECT_EQ(AsSingle(curve[i][3]), p.y);
        EXPECT_LT(std::fabs(curve[i][1].get<double>()), 1e-3);
    }
}

// The tables that are looked up through Set_Index become null when it points outside them, so a
// damaged control can still be printed. The bad index itself is shown as it is, and state that
// does not depend on it stays complete.
TEST(StateJson, CorruptSetIndexPrintsNullTables)
{
    UserControl1 uc;
    Initialize(uc);
    for (Integer corrupt : { Integer { 16 }, Integer { -1 }, Integer { 32767 } }) {
        uc.Set_Index = corrupt;
        json j;
        ASSERT_NO_THROW(j = StateToJson(uc));
        for (const char* name : { "Band_F", "Band_Q", "Band_dB", "Band_Type", "Edge_F", "Edge_Type", "Edge_On", "Edge_Min", "Edge_Max" })
            EXPECT_TRUE(j[name].is_null()) << name;
        EXPECT_EQ(j["Set_Index"], corrupt);
        EXPECT_EQ(j["Section_Q"].size(), 2u);
        EXPECT_EQ(j["controls"]["LabelPEQ"].size(), 15u);
    }
}

// Edge_Min tells the sets apart: it is 20 in set 0 after Initialize, as the fresh control shows,
// and 0 in set 3. Band_F alone would not, since its last band is 1600 Hz in both.
TEST(StateJson, OtherSetsAreShownAtTheirIndex)
{
    UserControl1 uc;
    Initialize(uc);
    uc.Set_Index = 3;
    json j = StateToJson(uc);
    EXPECT_EQ(j["Edge_Min"], json::parse("[0.0, 0.0]"));
    EXPECT_EQ(j["Band_F"][15], 1600.0);
}

// Printing must work before Initialize has run: only one LabelPEQ exists instead of fifteen, the
// curve has no points and Picture1 holds no picture.
TEST(StateJson, BeforeInitialize)
{
    UserControl1 uc;
    json j = StateToJson(uc);
    EXPECT_EQ(j["controls"]["LabelPEQ"].size(), 1u);
    EXPECT_TRUE(j["curve"].empty());
    EXPECT_EQ(j["controls"]["Picture1"]["Picture"], false);
}
