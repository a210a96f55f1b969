// Runs the `vandrel` binary as a container's user would.

#include "cli_fixture.h"
#include "framework/com/registry.h"
#include "tests/support/read_png.h"

#include <algorithm>

using namespace cli_test;
using vandrel::com::ClassRegistration;
using vandrel::com::Registry;

TEST(Cli, ScriptWithStatePngAndErrors)
{
    std::string png = (WorkDir() / "script.png").string();
    // A picture left by an earlier run would satisfy the size checks at the end even if this run
    // wrote nothing.
    std::filesystem::remove(png);
    ShellResult result = RunScript("script",
        "# a comment\n"
        "state\n"
        "new\n"
        "\n"
        "resize 10380 3765\n"
        "state\n"
        "bogus 1 2\n"
        "png "
            + png +
            "\n"
            "png /nonexistent-directory/x.png\n"
            "resize 10380\n"
            "resize 0 0\n"
            "png "
            + png + ".empty.png\n");
    EXPECT_EQ(result.status, 0);
    // One line each from the state before new, the state after resize, bogus, the unwritable png,
    // the short resize and the empty png. The comment, the blank line, new, the two complete
    // resizes and the good png print nothing.
    ASSERT_EQ(result.lines.size(), 6u);

    json noControl = json::parse(result.lines[0]);
    EXPECT_EQ(noControl, json::parse(R"({"error": "no control: run 'new' first", "code": 1001, "line": 2})"));

    json state = json::parse(result.lines[1]).at("state");
    EXPECT_NEAR(state["X_Scale"].get<double>(), 1392.64, 0.01);
    // Compared as printed text, so a value such as 68.0999985 from a widened single would fail
    // here.
    EXPECT_EQ(state["Y_Scale"].dump(), "68.1");
    EXPECT_EQ(state["controls"]["Picture1"]["Top"], 90.0);
    // The canvas is 360 twips smaller than the control each way: 10380 - 360 = 10020, and 3765 -
    // 360 = 3405 for the height.
    EXPECT_EQ(state["controls"]["Picture1"]["Width"], 10020.0);
    EXPECT_EQ(state["controls"]["Picture1"]["Height"], 3405.0);
    EXPECT_EQ(state["controls"]["LabelF"][0]["Left"], 440.0);
    EXPECT_EQ(state["controls"]["LabelF"][0]["Top"], 3545.0);
    EXPECT_NEAR(state["controls"]["Shape2"][0]["Left"].get<double>(), 2134.4, 0.1);
    EXPECT_EQ(state["controls"]["Shape2"][0]["Top"], 1402.0);

    json unknown = json::parse(result.lines[2]);
    EXPECT_EQ(unknown["code"], 1000);
    EXPECT_EQ(unknown["line"], 7);
    EXPECT_NE(unknown["error"].get<std::string>().find("bogus"), std::string::npos);

    json unwritable = json::parse(result.lines[3]);
    EXPECT_EQ(unwritable["code"], 1002);
    EXPECT_EQ(unwritable["line"], 9);
    EXPECT_NE(unwritable["error"].get<std::string>().find("/nonexistent-directory/x.png"), std::string::npos);

    json usage = json::parse(result.lines[4]);
    EXPECT_EQ(usage, json::parse(R"j({"error": "resize: missing H (usage: resize W H)", "code": 1000, "line": 10})j"));

    // A control sized to nothing has no pixels to write.
    json empty = json::parse(result.lines[5]);
    EXPECT_EQ(empty["code"], 1002);
    EXPECT_EQ(empty["line"], 12);

    vandrel::framework::RenderedImage image = vandrel::framework::ReadPng(png);
    // Sizes in the script are in twips, 15 to a pixel: 10380 / 15 = 692 and 3765 / 15 = 251.
    EXPECT_EQ(image.Width(), 692);
    EXPECT_EQ(image.Height(), 251);
}

TEST(Cli, StandardInputAndScale)
{
    std::string png = (WorkDir() / "stdin.png").string();
    // The doubled backslashes leave \n for printf to turn into line ends, and "run -" reads the
    // script from the pipe. The shell reports the status of a pipeline's last command, so the
    // status checked is the binary's and not printf's.
    ShellResult result = Shell("printf 'new\\nresize 1500 1500\\npng " + png + " 2\\nstate\\n' | " + Quote(Binary) + " run -");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(json::parse(result.lines[0])["state"]["controls"]["UserControl"]["Width"], 1500.0);
    vandrel::framework::RenderedImage image = vandrel::framework::ReadPng(png);
    // 1500 twips are 100 pixels, and the trailing 2 of the png command doubles them.
    EXPECT_EQ(image.Width(), 200);
    EXPECT_EQ(image.Height(), 200);
}

TEST(Cli, RenderCommand)
{
    std::string png = (WorkDir() / "render.png").string();
    std::filesystem::remove(png);
    // Without a size the picture comes out as large as the 10380 x 3765 twips control of the
    // script test.
    EXPECT_EQ(Shell(Quote(Binary) + " render -o " + Quote(png)).status, 0);
    vandrel::framework::RenderedImage image = vandrel::framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 692);
    EXPECT_EQ(image.Height(), 251);

    // Written over the first picture, so the new size also shows that an existing file is
    // replaced: 3000 / 15 x 2 = 400 and 1500 / 15 x 2 = 200.
    EXPECT_EQ(Shell(Quote(Binary) + " render --size 3000,1500 --scale 2 -o " + Quote(png)).status, 0);
    image = vandrel::framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 400);
    EXPECT_EQ(image.Height(), 200);
}

TEST(Cli, RenderInPixelsAndVersion)
{
    std::string png = (WorkDir() / "pixels.png").string();
    std::filesystem::remove(png);
    // --pixels gives the size before scaling, so 300 x 120 at scale 2 makes 600 x 240.
    EXPECT_EQ(Shell(Quote(Binary) + " render --pixels 300,120 --scale 2 -o " + Quote(png)).status, 0);
    vandrel::framework::RenderedImage image = vandrel::framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 600);
    EXPECT_EQ(image.Height(), 240);
    // The first lacks a height. The second is the smallest width whose twips overflow a signed
    // 32-bit integer: 143165577 x 15 = 2147483655, while 143165576 x 15 = 2147483640 still fits.
    // The third gives both kinds of size, which is refused even though 1 x 2 pixels and 15 x 30
    // twips agree.
    for (const char* arguments : { "--pixels 300 -o x.png", "--pixels 143165577,1 -o x.png", "--pixels 1,2 --size 15,30 -o x.png" })
        EXPECT_EQ(Shell(Quote(Binary) + " render " + arguments).status, 2) << arguments;

    ShellResult version = Shell(Quote(Binary) + " --version");
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.lines.size(), 1u);
    // rfind with position 0 tests for a prefix, so the minor version may change without touching
    // this test, but the major version may not.
    EXPECT_EQ(version.lines[0].rfind("vandrel 1.", 0), 0u) << version.lines[0];
}

// `vandrel help` lists every script command for a reader, one a line with
// its usage; --help points there.
TEST(Cli, HelpListsTheScriptCommands)
{
    ShellResult help = Shell(Quote(Binary) + " help");
    EXPECT_EQ(help.status, 0);
    // The expected list comes from the interpreter's own command table, so a command added there
    // is checked here without editing the test. The two spaces after the usage keep it from
    // matching a longer usage that merely starts the same way.
    for (const auto& command : vandrel::cli::Commands()) {
        std::string usage = "  " + vandrel::cli::Usage(command) + "  ";
        EXPECT_TRUE(std::any_of(help.lines.begin(), help.lines.end(), [&](const std::string& line) { return line.rfind(usage, 0) == 0; }))
            << usage;
    }
    ShellResult options = Shell(Quote(Binary) + " --help");
    EXPECT_EQ(options.status, 0);
    EXPECT_TRUE(std::any_of(options.lines.begin(), options.lines.end(), [](const std::string& line) { return line.find("'vandrel help'") != std::string::npos; }));
}

TEST(Cli, ExitStatus)
{
    // Status 2 means the command line itself was refused: no command, an unknown one, or missing,
    // malformed or extra arguments. Status 1 means it was understood but the work failed, as with
    // the paths under /nonexistent-directory.
    EXPECT_EQ(Shell(Quote(Binary)).status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " frobnicate").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render --scale 0 -o x.png").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render --size 10 -o x.png").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render -o /nonexistent-directory/x.png").status, 1);
    EXPECT_EQ(Shell(Quote(Binary) + " run").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " run /nonexistent-directory/script").status, 1);
    EXPECT_EQ(Shell(Quote(Binary) + " register a b").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " unregister a b").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " typelib extra").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " register /nonexistent-directory/Vandrel.ocx").status, 1);
    // A script whose commands all fail still ran: 0.
    ShellResult failing = RunScript("failing", "state\nresize 1 1\n");
    EXPECT_EQ(failing.status, 0);
    // Both commands come before any new, and each reports its own error line. Shell drops standard
    // error here, so these lines arrive on standard output.
    EXPECT_EQ(failing.lines.size(), 2u);
}

namespace {

// Makes a NAME='value' prefix for a shell command. The assignment holds for that one command only,
// so the environment of the test process stays as it was.
std::string Environment(const std::filesystem::path& registry)
{
    return "VANDREL_REGISTRY=" + Quote(registry.string());
}

// A registry file holding one class of some other library.
void WriteForeignRegistry(const std::filesystem::path& path, const std::string& progId, const std::string& library)
{
    // Holds no type library and no interface, which lets callers take whatever appears in those
    // lists later as the control's. A failing ASSERT here returns from this helper only; the
    // calling test carries on.
    Registry registry;
    ClassRegistration foreign;
    foreign.progId = progId;
    foreign.classId = vandrel::com::MakeGuid("{0C0FFEE0-1111-4222-8333-944455556666}");
    foreign.library = library;
    ASSERT_TRUE(registry.RegisterClass(foreign));
    ASSERT_TRUE(registry.Save(path));
}

}

// The same script with the control found through the registry and, with no
// registration, in the build tree.
class PropertiesAndPersistence : public ::testing::TestWithParam<bool> { };

TEST_P(PropertiesAndPersistence, PutGetSaveAndLoadThroughAFile)
{
    bool registered = GetParam();
    // Each parameter has its own directory and script name, so the two runs share no registry,
    // settings file or script.
    auto dir = WorkDir() / (registered ? "registered" : "unregistered");
    std::filesystem::create_directories(dir);
    auto registry = dir / "registry.json";
    // The binary is pointed at this path in both cases. With the file gone, the unregistered case
    // finds no class in it and has to fall back to the build tree.
    std::filesystem::remove(registry);
    if (registered) {
        ASSERT_EQ(Shell(Environment(registry) + " " + Quote(Binary) + " register").status, 0);
    }
    // The space in the name is deliberate: the script gets the path as a JSON string, through
    // dump(), and must read it as one argument.
    std::string saved = (dir / "saved settings.json").string();
    std::filesystem::remove(saved);

    ShellResult result = RunScript(registered ? "persistence-registered" : "persistence", std::string() +
            "new\n"
            "get EQ_Number\n"
            "put EQ_Number 9\n"
            "put Curve_BackColor 0x00FF00\n"
            "put HLP_Type 2\n"
            "put LP_Enable true\n"
            "put EQ_F 1234.5\n"
            "putid 0x68030008 30\n"
            "get EQ_F\n"
            "save "
            + json(saved).dump() +
            "\n"
            "new\n"
            "get EQ_Number\n"
            "load "
            + json(saved).dump() +
            "\n"
            "get EQ_Number\n"
            "get Curve_BackColor\n"
            "get HLP_Type\n"
            "get LP_Enable\n"
            "get dB_Max\n"
            "get EQ_F\n"
            "put EQ_Number 70000\n"
            "put Nope 1\n"
            "putid 12345 1\n"
            "put EQ_Number banana\n",
        Environment(registry));
    EXPECT_EQ(result.status, 0);
    // Not every put is announced: HLP_Type and EQ_F print no "changed" line. The putid of
    // 0x68030008 is announced as dB_Max. Codes of failed puts are the HRESULT as an unsigned
    // decimal, so 0x8002000A appears as 2147614730; 70000 gets it because EQ_Number is a short,
    // which ends at 32767.
    std::vector<json> expected = {
        json::parse(R"({"get": "EQ_Number", "value": 6})"),
        json::parse(R"({"changed": "EQ_Number"})"),
        json::parse(R"({"changed": "Curve_BackColor"})"),
        json::parse(R"({"changed": "LP_Enable"})"),
        json::parse(R"({"changed": "dB_Max"})"),
        json::parse(R"({"get": "EQ_F", "value": 1234.5})"),
        json::parse(R"({"get": "EQ_Number", "value": 6})"),
        // Reading a bag always reports the marker colour.
        json::parse(R"({"changed": "Number_BackColor"})"),
        json::parse(R"({"get": "EQ_Number", "value": 9})"),
        json::parse(R"({"get": "Curve_BackColor", "value": 65280})"),
        json::parse(R"({"get": "HLP_Type", "value": 2})"),
        json::parse(R"({"get": "LP_Enable", "value": -1})"),
        json::parse(R"({"get": "dB_Max", "value": 18})"),
        // Band parameters do not persist.
        json::parse(R"({"get": "EQ_F", "value": 100.0})"),
        json::parse(R"j({"error": "put EQ_Number: DISP_E_OVERFLOW (0x8002000A)", "code": 2147614730, "line": 20})j"),
        json::parse(R"j({"error": "put Nope: DISP_E_UNKNOWNNAME (0x80020006)", "code": 2147614726, "line": 21})j"),
        json::parse(R"j({"error": "putid 12345: DISP_E_MEMBERNOTFOUND (0x80020003)", "code": 2147614723, "line": 22})j"),
    };
    std::vector<json> lines = ParseLines(result.lines);
    // The extra line is the error for "banana". It is checked apart from the table, by code and
    // line only, so its wording is left open. Its code is 1000, that of bad script text, where the
    // puts before it carry the control's HRESULT.
    ASSERT_EQ(lines.size(), expected.size() + 1) << json(lines).dump();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines.back()["code"], 1000);
    EXPECT_EQ(lines.back()["line"], 23);

    // The file holds what the control wrote: the slope code, not the
    // property's value, and every entry as a number.
    std::ifstream file(saved);
    json bag = json::parse(file);
    ASSERT_TRUE(bag.is_object());
    EXPECT_EQ(bag.size(), 12u);
    EXPECT_EQ(bag["EQ_Number"], 9);
    // The script put 2 and the file holds 3; the get after the load gave 2 again, so saving and
    // loading must convert in opposite directions.
    EXPECT_EQ(bag["HLP_Type"], 3);
    // A true boolean is stored as -1, the automation value of true, and reads back as the same
    // number.
    EXPECT_EQ(bag["LP_Enable"], -1);
    EXPECT_EQ(bag["Curve_BackColor"], 65280);
    for (const auto& [name, value] : bag.items())
        EXPECT_TRUE(value.is_number()) << name;
}

// The name generator turns the flag into a word, since it becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Cli, PropertiesAndPersistence, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ThroughTheRegistry" : "FromTheBuildTree"; });

TEST(Cli, TheRegisteredLibraryIsTheOneLoaded)
{
    auto registry = WorkDir() / "elsewhere-registry.json";
    // The entry takes the control's ProgID but names a library that does not exist. The build tree
    // has a working one, so a silent fallback would make new succeed.
    WriteForeignRegistry(registry, "Vandrel.UserControl1", "/nonexistent-directory/Vandrel.ocx");
    ShellResult result = RunScript("elsewhere", "new\nstate\n", Environment(registry));
    std::vector<json> lines = ParseLines(result.lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["code"], 1002);
    EXPECT_NE(lines[0]["error"].get<std::string>().find("/nonexistent-directory/Vandrel.ocx"), std::string::npos);
    // The failed new left no control behind, so state reports the same code as a script that never
    // ran new.
    EXPECT_EQ(lines[1]["code"], 1001);
}

TEST(Cli, RegisterAndUnregisterLeaveOtherEntriesAlone)
{
    auto registry = WorkDir() / "shared-registry.json";
    WriteForeignRegistry(registry, "Other.Thing", "/opt/other/thing.so");
    // On a failed load the failure is recorded and an empty registry returned, so the lookups that
    // follow fail as ordinary checks instead of reading a missing value.
    auto load = [&] {
        auto loaded = Registry::Load(registry);
        EXPECT_TRUE(loaded) << loaded.Error();
        return loaded ? std::move(loaded.Value()) : Registry();
    };

    // A relative path is made absolute before the library is loaded.
    std::string library = std::filesystem::relative(VANDREL_BINARY_DIR "/lib/Vandrel.ocx").string();
    // The relative path is worked out from the test's current directory, which the shell and the
    // binary inherit.
    ASSERT_EQ(Shell(Environment(registry) + " " + Quote(Binary) + " register " + Quote(library)).status, 0);
    Registry after = load();
    auto control = after.FindClass("Vandrel.UserControl1");
    ASSERT_TRUE(control);
    // The stored path is absolute with links resolved, so the entry stays usable from whatever
    // directory a later program starts in.
    EXPECT_EQ(control->library, std::filesystem::canonical(VANDREL_BINARY_DIR "/lib/Vandrel.ocx").string());
    EXPECT_EQ(after.TypeLibraries().size(), 1u);
    EXPECT_TRUE(after.FindClass("Other.Thing"));

    // No path is given this time, yet the entries made from an explicit path must go. The type
    // library and interface lists can be expected empty because the foreign registry started
    // without them.
    ASSERT_EQ(Shell(Environment(registry) + " " + Quote(Binary) + " unregister").status, 0);
    Registry cleared = load();
    EXPECT_FALSE(cleared.FindClass("Vandrel.UserControl1"));
    EXPECT_TRUE(cleared.TypeLibraries().empty());
    EXPECT_TRUE(cleared.Interfaces().empty());
    auto other = cleared.FindClass("Other.Thing");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->library, "/opt/other/thing.so");

    // Standard error is collected too, as the reason for the failure is looked for in the first
    // line.
    ShellResult missing = Shell(Environment(registry) + " " + Quote(Binary) + " register /nonexistent-directory/x.ocx", true);
    EXPECT_EQ(missing.status, 1);
    ASSERT_FALSE(missing.lines.empty());
    EXPECT_NE(missing.lines[0].find("cannot load /nonexistent-directory/x.ocx"), std::string::npos);
}

TEST(Cli, RegisterWritesThroughALinkAndKeepsTheMode)
{
    auto directory = WorkDir() / "linked-registry";
    // create_symlink throws when the link is already there, so the remains of an earlier run have
    // to go first.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "data");
    auto real = directory / "data" / "registry.json";
    WriteForeignRegistry(real, "Other.Thing", "/opt/other/thing.so");
    // Owner-only access differs from what a newly created file usually gets, so a save that swaps
    // in a fresh file without copying the mode is noticed.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto link = directory / "registry.json";
    // The target is relative to the link's own directory, not to the current one, so the save has
    // to resolve it from there.
    std::filesystem::create_symlink("data/registry.json", link);

    ASSERT_EQ(Shell(Environment(link) + " " + Quote(Binary) + " register").status, 0);
    // Renaming a new file over the link would leave a plain file here and the real registry
    // unchanged; reading back through the real path below checks the other half.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::status(real).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto loaded = Registry::Load(real);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_TRUE(loaded->FindClass("Vandrel.UserControl1"));
    EXPECT_TRUE(loaded->FindClass("Other.Thing"));
}

TEST(Cli, RegisterLeavesMalformedEntriesAndSaysWhyItFails)
{
    auto registry = WorkDir() / "malformed-registry.json";
    std::ofstream(registry) << R"({"classes": [{"progId": "Broken.Thing", "library": "/opt/broken.so"}]})";
    // The broken entry brings a message but not a failure: the control is still registered and the
    // status is 0. The message is the only output, on either stream.
    ShellResult registered = Shell(Environment(registry) + " " + Quote(Binary) + " register", true);
    EXPECT_EQ(registered.status, 0);
    ASSERT_EQ(registered.lines.size(), 1u);
    EXPECT_EQ(registered.lines[0], "vandrel: left as it is: registry " + registry.string() + ": classes[0]: \"classId\" is missing");
    // The broken entry is still in the file, so this load asks for bad entries to be skipped.
    auto loaded = Registry::Load(registry, vandrel::com::BadEntries::Skipped);
    ASSERT_TRUE(loaded) << loaded.Error();
    EXPECT_TRUE(loaded->FindClass("Vandrel.UserControl1"));
    // Skipped entries are not lost: Serialize writes the broken one back unchanged and still
    // first, ahead of the control's.
    EXPECT_EQ(json::parse(loaded->Serialize())["classes"][0], json::parse(R"({"progId": "Broken.Thing", "library": "/opt/broken.so"})"));

    // A file that is no registry: registration fails and says why.
    std::ofstream(registry) << "not a registry";
    ShellResult refused = Shell(Environment(registry) + " " + Quote(Binary) + " register", true);
    EXPECT_EQ(refused.status, 1);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_NE(refused.lines[0].find("DllRegisterServer of "), std::string::npos) << refused.lines[0];
    // Checked in two pieces, because the path of the library stands between them and is not fixed
    // here.
    EXPECT_NE(refused.lines[0].find("SELFREG_E_CLASS (0x80040201): registry " + registry.string() + " is not valid JSON"), std::string::npos) << refused.lines[0];
}

TEST(Cli, TypeLibraryAsIdl)
{
    ShellResult result = Shell(Quote(Binary) + " typelib");
    EXPECT_EQ(result.status, 0);
    std::string text;
    // Shell split the output into lines; joining them again allows one search over the whole text
    // and a readable dump when a fragment is missing.
    for (const auto& line : result.lines)
        text += line + "\n";
    // Only telling fragments are compared, so other members can be added to the library without
    // breaking the test. They cover the library, both interfaces, a property with its id, the
    // event's by-reference parameters and the default source interface.
    for (const char* expected : { "library Vandrel", "interface _UserControl1 : IDispatch", "dispinterface __UserControl1",
             "[id(0x68030018), propget]", "HRESULT EQ_Number([out, retval] short* EQ_Number);",
             "void PEQOUT([in, out] short* Index, [in, out] single* F, [in, out] single* Q, [in, out] single* dB, [in, out] short* TP);",
             "[default, source] dispinterface __UserControl1;" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n"
                                                          << text;
}
