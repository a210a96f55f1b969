// The session as the control's container, in-process: pointer input and the
// events, notifications and pointer shapes it brings back, the host's
// handlers, saved settings that are not, and references that balance.

#include "cli_fixture.h"
#include "framework/com/class_loader.h"
#include "framework/com/object.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/control_library.h"

#include <cmath>

using namespace cli_test;

namespace {

struct Point {
    double x, y;
};

// The centre of band marker `index` in control twips, from the state: the
// marker lies on the canvas, which lies on the control.
Point MarkerCentre(const json& state, size_t index)
{
    const json& canvas = state["controls"]["Picture1"];
    const json& marker = state["controls"]["LabelPEQ"][index];
    return { canvas["Left"].get<double>() + marker["Left"].get<double>() + marker["Width"].get<double>() / 2,
        canvas["Top"].get<double>() + marker["Top"].get<double>() + marker["Height"].get<double>() / 2 };
}

std::string At(const char* action, Point point)
{
    return std::string(action) + " " + std::to_string(point.x) + " " + std::to_string(point.y);
}

class BandDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Setting the band count places the markers.
        std::vector<json> lines = container.Run("new\nresize 10380 3765\nput EQ_Number 6\nstate\n");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], json::parse(R"({"changed": "EQ_Number"})"));
        state = lines[1]["state"];
        press = MarkerCentre(state, 0);
    }

    json State() { return Single(container.Run("state"))["state"]; }

    Container container;
    json state;
    Point press {};
    Point target { 4000, 1000 };
};

}

TEST_F(BandDrag, PressMoveAndReleaseReportEventsAndPointerShapes)
{
    std::vector<json> pressed = container.Run("mouse " + At("down", press));
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0], json::parse(R"({"event": "PEQOUT", "Index": 0, "F": 100.0, "Q": 10.0, "dB": 0.0, "TP": 0})"));
    EXPECT_EQ(pressed[1], json::parse(R"({"pointer": 5})"));

    // The band point follows the pointer's absolute position on the canvas.
    json moved = Single(container.Run("mouse " + At("move", target)));
    EXPECT_EQ(moved["event"], "PEQOUT");
    EXPECT_EQ(moved["Index"], 0);
    double canvasX = target.x - state["controls"]["Picture1"]["Left"].get<double>() - state["Left_Margin"].get<double>();
    EXPECT_NEAR(moved["F"].get<double>(), 20 * std::exp(canvasX / state["X_Scale"].get<double>()), 1.0);
    EXPECT_EQ(moved["F"].get<double>(), std::floor(moved["F"].get<double>()));
    EXPECT_GT(moved["dB"].get<double>(), 0);

    std::vector<json> released = container.Run("mouse " + At("up", target));
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], json::parse(R"({"pointer": 0})"));

    json after = State();
    EXPECT_EQ(after["Sel_Band"], 0);
    EXPECT_EQ(after["Band_F"][0], moved["F"]);
    EXPECT_EQ(after["Band_dB"][0], moved["dB"]);
    // The marker stands beside its new band point, shown again.
    const json& marker = after["controls"]["LabelPEQ"][0];
    EXPECT_TRUE(marker["Visible"].get<bool>());
    EXPECT_GT(MarkerCentre(after, 0).x, press.x + 500);
}

TEST_F(BandDrag, QueuedInputWaitsForThePump)
{
    EXPECT_TRUE(container.Run("queue mouse " + At("down", press) + "\nqueue mouse " + At("move", target)).empty());
    std::vector<json> pumped = container.Run("pump");
    ASSERT_EQ(pumped.size(), 3u);
    EXPECT_EQ(pumped[0]["event"], "PEQOUT");
    EXPECT_EQ(pumped[1], json::parse(R"({"pointer": 5})"));
    EXPECT_EQ(pumped[2]["event"], "PEQOUT");
    EXPECT_NE(pumped[2]["F"], pumped[0]["F"]);
    EXPECT_TRUE(container.Run("pump").empty());

    // Straight to the marker's handler: the release ends the drag, and a
    // right-button press is ignored.
    std::vector<json> fired = container.Run("fire LabelPEQ 0 up 1 0 0\nfire LabelPEQ 1 down 2 0 0");
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], json::parse(R"({"pointer": 0})"));
}

TEST_F(BandDrag, HandlerAssignmentsLandOrAreDiscardedAsTheEventSays)
{
    container.Run("mouse " + At("down", press));
    json plain = Single(container.Run("mouse " + At("move", target)));

    // During a move F refers to the band table and dB to a copy: the event
    // shows both assignments, the band keeps only F.
    EXPECT_TRUE(container.Run("handler PEQOUT F=1000 dB=5").empty());
    json handled = Single(container.Run("mouse " + At("move", target)));
    EXPECT_EQ(handled["F"], 1000.0);
    EXPECT_EQ(handled["dB"], 5.0);
    EXPECT_EQ(Single(container.Run("get EQ_F"))["value"], 1000.0);
    EXPECT_EQ(Single(container.Run("get EQ_dB"))["value"], plain["dB"]);

    // Cleared, the handler assigns nothing.
    EXPECT_TRUE(container.Run("handler PEQOUT none").empty());
    json cleared = Single(container.Run("mouse " + At("move", target)));
    EXPECT_EQ(cleared["F"], plain["F"]);

    std::vector<json> errors = container.Run(
        "handler PEQOUT Nope=1\n"
        "handler PEQOUT Index=40000\n"
        "handler PEQOUT F\n"
        "handler PEQOUT\n"
        "handler CLICK F=1\n");
    ASSERT_EQ(errors.size(), 5u);
    for (const json& error : errors)
        EXPECT_EQ(error["code"], 1000) << error;
}

TEST_F(BandDrag, ARunTimeErrorInAMouseHandlerIsReportedOnThePumpingLine)
{
    // The press lets the host's handler store a frequency no marker can be
    // placed at; the release then fails inside the control's handler.
    container.Run("handler PEQOUT F=-5\nmouse " + At("down", press) + "\nhandler PEQOUT none");
    std::vector<json> released = container.Run("mouse " + At("up", press));
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0], json::parse(R"({"pointer": 0})"));
    EXPECT_EQ(released[1]["code"], 5);
    EXPECT_EQ(released[1]["line"], container.LineNumber());
    EXPECT_FALSE(released[1]["error"].get<std::string>().empty());
    // The control goes on.
    EXPECT_EQ(Single(container.Run("get EQ_F"))["value"], -5.0);
}

TEST(Container, BadBagsAreRefusedWithAnErrorLine)
{
    auto file = [](const std::string& name, const std::string& content) {
        std::string path = (WorkDir() / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return json(path).dump();
    };
    struct Case {
        const char* name;
        std::string line;
        int64_t code;
    } cases[] = {
        { "not JSON", "bag {\"EQ_Number\": ", 1000 },
        { "an array", "bag [1, 2]", 1000 },
        { "a nested value", "bag {\"EQ_Number\": {\"x\": 1}}", 1000 },
        { "a null value", "bag {\"EQ_Number\": null}", 1000 },
        { "binary garbage", "load " + file("garbage.json", std::string("\x00\xff{\x01", 4)), 1002 },
        { "deep nesting", "load " + file("deep.json", std::string(100000, '[')), 1002 },
        { "too large", "load " + file("large.json", "{\"EQ_Number\": 5" + std::string(1 << 20, ' ') + "}"), 1002 },
        { "a missing file", "load /nonexistent-directory/bag.json", 1002 },
    };
    Container container;
    container.Run("new\nput EQ_Number 9");
    for (const Case& c : cases) {
        json error = Single(container.Run(c.line));
        EXPECT_EQ(error["code"], c.code) << c.name << ": " << error;
        // Refused before the control is touched.
        EXPECT_EQ(Single(container.Run("get EQ_Number"))["value"], 9) << c.name;
    }

    // A bag that parses but holds values the control cannot take fails in
    // its Load, with the control's error number, and makes no control
    // where there was none (one that works stays: WorkingControlStays).
    for (auto [line, code] : { std::pair { "bag {\"EQ_Number\": 99999}", 6 }, std::pair { "bag {\"EQ_Number\": \"many\"}", 380 } }) {
        Container empty;
        json error = Single(empty.Run(line));
        EXPECT_EQ(error["code"], code) << line;
        EXPECT_EQ(Single(empty.Run("get EQ_Number"))["code"], 1001);
    }

    // Names compare without case, and values may be booleans or text.
    std::vector<json> loaded = container.Run("bag {\"eq_number\": 3, \"LP_Enable\": true, \"dB_Max\": \"7\"}\nget EQ_Number\nget LP_Enable\nget dB_Max");
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[1]["value"], 3);
    EXPECT_EQ(loaded[2]["value"], -1);
    EXPECT_EQ(loaded[3]["value"], 7);
}

TEST(Container, AFailedLoadOrBagLeavesTheWorkingControl)
{
    std::string file = (WorkDir() / "unloadable.json").string();
    std::ofstream(file) << R"({"EQ_Number": 3, "dB_Max": 99999})";
    Container container;
    container.Run("new\nresize 6000 3000\nput EQ_Number 9\nput EQ_Index 2\nput EQ_F 2500");
    json before = Single(container.Run("state"))["state"];
    for (std::string line : { std::string("bag {\"EQ_Number\": 4, \"LP_Enable\": \"no\"}"), "load " + json(file).dump() }) {
        EXPECT_NE(Single(container.Run(line))["code"], 1001) << line;
        // The same control, as it was: its size, its bands, its settings.
        EXPECT_EQ(Single(container.Run("state"))["state"], before) << line;
        EXPECT_EQ(Single(container.Run("get EQ_F"))["value"], 2500.0) << line;
    }
    // One that loads replaces it with a new control.
    container.Run("bag {\"EQ_Number\": 4}");
    EXPECT_EQ(Single(container.Run("get EQ_Number"))["value"], 4);
    EXPECT_EQ(Single(container.Run("get EQ_F"))["value"], 100.0);
}

TEST(Container, APictureBeyondThePixelBudgetIsRefusedBeforeItIsMade)
{
    std::string path = (WorkDir() / "huge.png").string();
    std::filesystem::remove(path);
    Container container;
    container.Run("new\nresize 10380 3765");
    // 27680 x 10040 pixels: each side within Cairo's limit, 1 GiB in all.
    json error = Single(container.Run("png " + json(path).dump() + " 40"));
    EXPECT_EQ(error["code"], 1002);
    EXPECT_EQ(error["error"], "png: the image would have 27680 x 10040 pixels, more than 134217728; nothing written to " + path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Container, NamesAndPathsWithANulAreRefused)
{
    Container container;
    container.Run("new\nput EQ_Number 9");
    std::string path = (WorkDir() / "nul").string();
    std::filesystem::remove(path);
    for (std::string line : std::vector<std::string> { "put \"EQ_Number\\u0000x\" 5", "get \"EQ_Number\\u0000x\"", "save " + json(path + std::string(1, '\0') + ".json").dump(),
             "png " + json(path + std::string(1, '\0') + ".png").dump(), "fire \"LabelPEQ\\u0000x\" 0 down 1 0 0", "bag {\"EQ_Number\\u0000x\": 3}" }) {
        json error = Single(container.Run(line));
        EXPECT_EQ(error["code"], 1000) << line;
        EXPECT_NE(error["error"].get<std::string>().find("NUL"), std::string::npos) << error;
    }
    EXPECT_EQ(Single(container.Run("get EQ_Number"))["value"], 9);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The session refuses such a name itself too.
    EXPECT_THROW(container.session.Put(std::string_view("EQ_Number\0x", 11), vandrel::com::Variant::Integer(5)), vandrel::cli::CliError);
    EXPECT_EQ(Single(container.Run("get EQ_Number"))["value"], 9);
}

TEST(Container, ABadValueIsReportedAsTheInputsErrorNamingItsEntry)
{
    std::string file = (WorkDir() / "overflow.json").string();
    std::ofstream(file) << R"({"EQ_Number": 6, "Net_BackColor": 1e400})";
    struct Case {
        std::string line;
        int64_t code;
        std::string message;
    } cases[] = {
        { "bag {\"dB_Max\": 1e400}", 1000, "bag: the argument: the value of \"dB_Max\" is out of range" },
        { "load " + json(file).dump(), 1002, "load: " + file + ": the value of \"Net_BackColor\" is out of range" },
        { "bag {\"EQ_Number\": 1e30}", 6, "the control's Load: Overflow: property \"EQ_Number\" is out of range" },
        { "bag {\"Number_BackColor\": \"blue\"}", 380, "the control's Load: Invalid property value: property \"Number_BackColor\"" },
        { "fire LabelPEQ 77 down 1 0 0", 2147942487, "fire LabelPEQ 77: E_INVALIDARG (0x80070057)" },
    };
    for (const Case& c : cases) {
        Container container;
        container.Run("new");
        json error = Single(container.Run(c.line));
        EXPECT_EQ(error["code"], c.code) << c.line;
        EXPECT_EQ(error["error"], c.message) << c.line;
    }
}

TEST(Container, ReferencesBalanceOnASecondNewAndAtTheEnd)
{
    std::string library = vandrel::cli::BuildTreeLibrary().string();
    {
        Container container;
        container.Run("new\nput EQ_Number 6\nstate\nnew\nresize 10380 3765\nput EQ_Number 6\nhandler PEQOUT F=500");
        json state = Single(container.Run("state"))["state"];
        EXPECT_FALSE(container.Run("mouse " + At("down", MarkerCentre(state, 0)) + "\nsave " + json((WorkDir() / "balance.json").string()).dump() + "\nload " + json((WorkDir() / "balance.json").string()).dump()).empty());
        EXPECT_TRUE(vandrel::com::IsLibraryLoaded(library));
    }
    // With every control, site, sink and bag released, the library agrees to
    // go and the container's own objects are gone.
    EXPECT_EQ(vandrel::com::Module::ObjectCount(), 0);
    EXPECT_GE(vandrel::com::FreeUnusedLibraries(), 1u);
    EXPECT_FALSE(vandrel::com::IsLibraryLoaded(library));
}

TEST(Container, NewUsesTheRegisteredLibrary)
{
    // A copy of the library in a directory of its own, registered there.
    auto directory = WorkDir() / "copy";
    std::filesystem::create_directories(directory);
    auto copy = directory / "Vandrel.ocx";
    std::filesystem::copy_file(vandrel::cli::BuildTreeLibrary(), copy, std::filesystem::copy_options::overwrite_existing);
    auto registry = directory / "registry.json";
    std::filesystem::remove(registry);
    ASSERT_EQ(Shell("VANDREL_REGISTRY=" + Quote(registry.string()) + " " + Quote(Binary) + " register " + Quote(copy.string())).status, 0);

    const char* previous = std::getenv("VANDREL_REGISTRY");
    std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("VANDREL_REGISTRY", registry.c_str(), 1);
    {
        Container container;
        EXPECT_TRUE(container.Run("new").empty());
        EXPECT_TRUE(vandrel::com::IsLibraryLoaded(std::filesystem::canonical(copy).string()));
        EXPECT_FALSE(vandrel::com::IsLibraryLoaded(vandrel::cli::BuildTreeLibrary().string()));
    }
    if (saved)
        ::setenv("VANDREL_REGISTRY", saved->c_str(), 1);
    else
        ::unsetenv("VANDREL_REGISTRY");
    vandrel::com::FreeUnusedLibraries();
}

TEST(Container, PresetsKeepEveryBandAndAFailedLoadChangesNothing)
{
    std::string path = (WorkDir() / "preset.json").string();
    Container container;
    container.Run(
        "new\nresize 10380 3765\nput EQ_Number 6\nput EQ_Index 4\nput EQ_F 2500\nput EQ_Q 3\nput EQ_dB -6\nput EQ_Type 2\n"
        "put HP_Enable true\nput HP_F 80\nput HP_Min 30\nput EQ_Index 1\nput EQ_F 150");
    json saved = Single(container.Run("state"))["state"];
    EXPECT_TRUE(container.Run("preset save " + json(path).dump()).empty());

    Container other;
    other.Run("new\nresize 10380 3765");
    for (const json& line : other.Run("preset load " + json(path).dump()))
        EXPECT_FALSE(line.contains("error")) << line;
    json loaded = Single(other.Run("state"))["state"];
    for (const char* table : { "Band_F", "Band_Q", "Band_dB", "Band_Type", "Edge_F", "Edge_Min", "Edge_Max", "Edge_On" })
        EXPECT_EQ(loaded[table], saved[table]) << table;
    EXPECT_EQ(loaded["Band_Count"], 6);
    EXPECT_EQ(loaded["Sel_Band"], 1);

    // One bad entry: refused whole, the working control as it was.
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string broken = (WorkDir() / "broken-preset.json").string();
    size_t gain = text.find("\"gain\": -6");
    ASSERT_NE(gain, std::string::npos);
    std::ofstream(broken) << text.replace(gain, 10, "\"gain\": -60");
    json error = Single(other.Run("preset load " + json(broken).dump()));
    EXPECT_EQ(error["code"], 1002);
    EXPECT_NE(error["error"].get<std::string>().find("bands[4].gain must be -30 .. 30 dB"), std::string::npos) << error;
    EXPECT_EQ(Single(other.Run("state"))["state"], loaded);

    EXPECT_EQ(Single(other.Run("preset open " + json(path).dump()))["code"], 1000);
}

// A load replaces the control as in every container: the new one has the
// working one's size and read-out setting, which the file does not hold.
TEST(Container, ALoadKeepsTheSizeAndTheReadout)
{
    std::string path = (WorkDir() / "sized.json").string();
    Container container;
    container.Run("new\nresize 6000 3000\nput ShowReadout true\nsave " + json(path).dump());
    for (const char* load : { "load ", "preset load " }) {
        for (const json& line : container.Run(load + json(path).dump()))
            EXPECT_FALSE(line.contains("error")) << line;
        json controls = Single(container.Run("state"))["state"]["controls"];
        EXPECT_EQ(controls["UserControl"]["Width"], 6000) << load;
        EXPECT_EQ(controls["UserControl"]["Height"], 3000) << load;
        EXPECT_EQ(controls["Picture1"]["Width"], 5640) << load;
        EXPECT_EQ(Single(container.Run("get ShowReadout"))["value"], -1) << load;
    }
}
