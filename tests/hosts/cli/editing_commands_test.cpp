// The wheel, key, focus, undo and redo commands as whole scripts.

#include "cli_fixture.h"

#include <gtest/gtest.h>

using namespace cli_test;
using nlohmann::json;

namespace {

class EditingCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.Run("new\nresize 10380 3765\nput EQ_Number 6\nbrackets on\n").size(), 1u);  // {"changed": "EQ_Number"}
    }

    json State() { return Single(session.Run("state\n"))["state"]; }

    // The centre of a child control of the canvas, in control twips.
    std::string At(const std::string& array, int index)
    {
        json state = State();
        const json& canvas = state["controls"]["Picture1"];
        const json& element = state["controls"][array][index];
        double x = canvas["Left"].get<double>() + element["Left"].get<double>() + element["Width"].get<double>() / 2;
        double y = canvas["Top"].get<double>() + element["Top"].get<double>() + element["Height"].get<double>() / 2;
        return std::to_string(x) + " " + std::to_string(y);
    }

    json Get(const std::string& name) { return Single(session.Run("get " + name + "\n"))["value"]; }

    cli_test::Container session;
};

json Event(const char* text)
{
    return json::parse(text);
}

}

TEST_F(EditingCommands, WheelOverABandStepsItsQInsideABracket)
{
    std::string band = At("LabelPEQ", 2);
    std::vector<json> lines = session.Run("wheel " + band + " 120\n");
    ASSERT_EQ(lines.size(), 3u) << json(lines).dump();
    EXPECT_EQ(lines[0], Event(R"({"event": "EditBegin", "Index": 2, "Kind": 3})"));
    EXPECT_EQ(lines[1]["event"], "PEQOUT");
    EXPECT_EQ(lines[1]["Q"], 11.224621);
    EXPECT_EQ(lines[2], Event(R"({"event": "EditEnd", "Index": 2, "Kind": 3})"));
    EXPECT_EQ(Get("EQ_Index"), 2);

    EXPECT_TRUE(session.Run("wheel " + band + " 60\n").empty()) << "half a notch waits";
    EXPECT_EQ(session.Run("wheel " + band + " 60 1\n").size(), 3u);
    EXPECT_TRUE(session.Run("wheel 9000 3000 120\n").empty()) << "nothing under the pointer";
    EXPECT_EQ(Single(session.Run("wheel 0 0 nan\n"))["code"], 1000);
}

TEST_F(EditingCommands, KeysEditTheFocusedBandAndEscapeCancelsADrag)
{
    std::vector<json> lines = session.Run("put EQ_Index 2\nfocus in\nkey Tab\nkey Right\nkey Up\nkey Up 1\n");
    json state = State();
    EXPECT_TRUE(state["controls"]["FocusRing"]["Visible"]);
    EXPECT_EQ(Get("EQ_F"), 318.0);
    EXPECT_EQ(Get("EQ_dB"), 0.6);
    EXPECT_EQ(session.Run("focus out\nstate\n")[0]["state"]["controls"]["FocusRing"]["Visible"], false);

    std::string band = At("LabelPEQ", 2);
    session.Run("mouse down " + band + "\nmouse move 6000 600\n");
    EXPECT_NE(Get("EQ_F"), 318.0);
    lines = session.Run("key Escape\nmouse up 6000 600\n");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), Event(R"({"event": "EditEnd", "Index": 2, "Kind": 0})"));
    EXPECT_EQ(Get("EQ_F"), 318.0);
    EXPECT_EQ(Get("EQ_dB"), 0.6);

    EXPECT_EQ(Single(session.Run("key Space\n"))["code"], 1000);
    EXPECT_EQ(Single(session.Run("focus sideways\n"))["code"], 1000);
}

TEST_F(EditingCommands, HoverReadoutWithShowReadout)
{
    std::string band = At("LabelPEQ", 2);
    session.Run("mouse move " + band + " 0\n");
    EXPECT_FALSE(State()["controls"]["Readout"]["Visible"]);
    session.Run("put ShowReadout true\nmouse move " + band + " 0\n");
    json readout = State()["controls"]["Readout"];
    EXPECT_TRUE(readout["Visible"]);
    EXPECT_EQ(readout["Caption"], "3  300 Hz  +0.0 dB  Q 10.00  peak");
    for (const char* key : { "Left", "Top", "Width", "Height" })
        EXPECT_TRUE(readout[key].is_number()) << key;
    session.Run("mouse move 5000 1700 0\n");
    EXPECT_NE(State()["controls"]["Readout"]["Caption"].get<std::string>().find(" dB"), std::string::npos);
}

TEST_F(EditingCommands, UndoAndRedoStepThroughTheBrackets)
{
    std::string band = At("LabelPEQ", 2);
    session.Run("wheel " + band + " 120\nfocus in\nkey Tab\nkey Right\n");
    session.Run("mouse down " + At("LabelPEQ", 2) + "\n");
    session.Run("mouse move 6000 600\nmouse up 6000 600\n");
    json dragged = Get("EQ_F");

    EXPECT_TRUE(session.Run("undo\n").empty());
    EXPECT_EQ(Get("EQ_F"), 318.0);
    session.Run("undo\n");
    EXPECT_EQ(Get("EQ_F"), 300.0);
    EXPECT_EQ(Get("EQ_Q"), 11.224621);
    session.Run("undo\n");
    EXPECT_EQ(Get("EQ_Q"), 10.0);
    std::vector<json> lines = session.Run("undo\nget EQ_Q\n");
    ASSERT_EQ(lines.size(), 2u) << "the script goes on";
    EXPECT_EQ(lines[0]["error"], "undo: nothing to undo");
    EXPECT_EQ(lines[0]["code"], 1004);

    session.Run("redo\nredo\nredo\n");
    EXPECT_EQ(Get("EQ_F"), dragged);
    EXPECT_EQ(Get("EQ_Q"), 11.224621);
    EXPECT_EQ(Single(session.Run("redo\n"))["code"], 1004);

    // A new edit drops what could be redone.
    session.Run("undo\nkey Up\n");
    EXPECT_EQ(Single(session.Run("redo\n"))["code"], 1004);
}

TEST_F(EditingCommands, BracketsPrintOnlyWhenAskedAndUndoWorksEitherWay)
{
    std::string band = At("LabelPEQ", 2);
    std::vector<json> lines = session.Run("brackets off\nwheel " + band + " 120\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "PEQOUT");
    session.Run("undo\n");
    EXPECT_EQ(Get("EQ_Q"), 10.0);
    EXPECT_EQ(Single(session.Run("brackets maybe\n"))["code"], 1000);
}

// The history keeps the last MaxEditSteps steps: endless editing holds
// bounded memory, and the oldest steps go first.
TEST_F(EditingCommands, TheHistoryKeepsTheLastThousandSteps)
{
    session.Run("brackets off\nfocus in\nkey Tab\n");
    std::string edits;
    for (int k = 0; k < 1010; ++k)
        edits += k % 2 ? "key Down\n" : "key Up\n";
    session.Run(edits);
    std::string undos;
    for (int k = 0; k < 1000; ++k)
        undos += "undo\n";
    for (const json& line : session.Run(undos))
        ASSERT_FALSE(line.contains("error")) << line.dump();
    EXPECT_EQ(Single(session.Run("undo\n"))["code"], 1004);
}

// The members of the editing interface are named in change notifications
// like those of the first interface.
TEST_F(EditingCommands, EditingMembersAreNamedWhenTheyChange)
{
    EXPECT_EQ(Single(session.Run("put GainScale 1\n")), json({ { "changed", "GainScale" } }));
}

// The gestures as a script: a double-click on the empty graph adds a band,
// a right press on a marker asks for its menu, the menu's commands are put
// as BandCommand, each undone like any edit.
TEST_F(EditingCommands, GesturesAndBandCommands)
{
    std::vector<json> added = session.Run("mouse down 8500 1000\nmouse up 8500 1000\nmouse double 8500 1000\nmouse up 8500 1000\n");
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.front(), Event(R"({"event": "EditBegin", "Index": 6, "Kind": 5})"));
    EXPECT_EQ(Get("EQ_Number"), 7);
    EXPECT_EQ(Get("EQ_Index"), 6);

    std::vector<json> menu = session.Run("mouse down " + At("LabelPEQ", 2) + " 2\n");
    ASSERT_EQ(menu.size(), 1u) << json(menu).dump();
    EXPECT_EQ(menu[0]["event"], "ContextMenu");
    EXPECT_EQ(menu[0]["Index"], 2);
    session.Run("mouse up " + At("LabelPEQ", 2) + " 2\n");

    session.Run("put EQ_Index 2\nput BandCommand 1\n");
    EXPECT_EQ(Get("EQ_Enabled"), 0);
    session.Run("undo\n");
    EXPECT_EQ(Get("EQ_Enabled"), -1);
    session.Run("put EQ_Index 2\nput BandCommand 3\n");
    EXPECT_EQ(Get("EQ_Number"), 6);
    session.Run("undo\n");
    EXPECT_EQ(Get("EQ_Number"), 7);
    EXPECT_EQ(Single(session.Run("put BandCommand 7\n"))["code"], 380) << "no such command";
}

// A value the control fails on states the range the member lists give,
// after the control's own words and with its number unchanged; a name the
// control does not know suggests the nearest member, when one is near.
TEST_F(EditingCommands, RefusalsStateTheRangeAndUnknownNamesSuggestTheNearest)
{
    const struct {
        const char* command;
        const char* error;
        int64_t code;
    } cases[] = {
        { "put EQ_Q 0", "put EQ_Q: Division by zero. EQ_Q must lie in 0.1 .. 20; 0 was refused.", 11 },
        { "put EQ_F 0", "put EQ_F: Overflow. EQ_F must lie in 20 .. 20000; 0 was refused.", 6 },
        // The control's description states the rule already.
        { "put EQ_Number -2", "put EQ_Number: EQ_Number must not be negative", 380 },
        { "put GainScale 7", "put GainScale: GainScale must lie in 0 .. 3; 7 was refused", 380 },
        { "put EQ_QQ 1", "put EQ_QQ: DISP_E_UNKNOWNNAME (0x80020006); did you mean EQ_Q?", 0x80020006 },
        { "get EQ_dBB", "get EQ_dBB: DISP_E_UNKNOWNNAME (0x80020006); did you mean EQ_dB?", 0x80020006 },
        { "get LP_Slop", "get LP_Slop: DISP_E_UNKNOWNNAME (0x80020006); did you mean LP_Slope?", 0x80020006 },
        { "put Nope 1", "put Nope: DISP_E_UNKNOWNNAME (0x80020006)", 0x80020006 },
    };
    for (const auto& c : cases) {
        const json line = Single(session.Run(std::string(c.command) + "\n"));
        EXPECT_EQ(line["error"], c.error) << c.command;
        EXPECT_EQ(line["code"], c.code) << c.command;
    }
    // A failure on a value inside the range (the band's frequency of 0
    // left above) names no range.
    EXPECT_EQ(Single(session.Run("put EQ_Q 2\n"))["error"], "put EQ_Q: Overflow");
}
