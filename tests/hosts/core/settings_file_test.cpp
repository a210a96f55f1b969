// The one settings file format: its values, its refusals with their
// messages, its size limit, and writing that replaces a file whole.

#include "hosts/core/settings_file.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vandrel::com;
using namespace vandrel::container;

namespace {

// The folder is made when absent and is never emptied, so files of earlier tests or runs may still
// be in it. A test that needs a file absent has to remove it first.
std::filesystem::path WorkDir()
{
    auto dir = std::filesystem::path(VANDREL_BINARY_DIR) / "container-test";
    std::filesystem::create_directories(dir);
    return dir;
}

// An existing file of that name is overwritten, and binary mode keeps the bytes as given. The
// temporary stream closes at the end of its statement, so the file is complete when the path is
// returned.
std::filesystem::path FileWith(const std::string& name, const std::string& text)
{
    auto path = WorkDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}

TEST(SettingsFile, ValuesAsTheControlReadsThem)
{
    // The type follows the way a number is written as well as its size. 9 and -1 fit a signed
    // 32-bit integer and become VT_I4; 4294967295 is past 2147483647 and becomes VT_R8; 3.0 is
    // whole but written with a point, so it is VT_R8 too.
    auto entries = ParseSettings(R"({"EQ_Number": 9, "Big": 4294967295, "Half": 2.5, "Whole": 3.0, "LP_Enable": true, "HP_Enable": -1})", "test");
    ASSERT_TRUE(entries) << entries.Error();
    struct Expected {
        const char* name;
        VARTYPE type;
        double value;
    } expected[] = {
        { "EQ_Number", VT_I4, 9 },
        { "Big", VT_R8, 4294967295.0 },
        { "Half", VT_R8, 2.5 },
        { "Whole", VT_R8, 3 },
        { "LP_Enable", VT_BOOL, -1 },
        { "HP_Enable", VT_I4, -1 },
    };
    ASSERT_EQ(entries.Value().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& [name, value] = entries.Value()[i];
        EXPECT_EQ(name, expected[i].name) << "the file's order";
        EXPECT_EQ(value.vt, expected[i].type) << name;
        Variant number;
        // Converting to a double lets one comparison serve all three types. A true VT_BOOL is
        // stored as -1, so that is what it converts to.
        ASSERT_EQ(VariantChangeType(&number, &value, 0, VT_R8), S_OK);
        EXPECT_EQ(number.dblVal, expected[i].value) << name;
    }
}

TEST(SettingsFile, TextThatIsNoSettingsIsRefusedWithItsReason)
{
    // The brackets balance, so this is valid JSON, nested 500000 deep. A reader that recursed once
    // per level could run out of stack, but the text has to get the same plain refusal as any
    // other nested value.
    std::string deep = "{\"EQ_Number\": " + std::string(500000, '[') + std::string(500000, ']') + "}";
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        { "not JSON", "{\"EQ_Number\": ", "origin is not JSON: " },
        { "not UTF-8", std::string("{\"EQ_\xff\": 6}"), "origin is not JSON: " },
        { "an array", "[1, 2]", "origin must be a JSON object of names to values" },
        { "a nested value", R"({"EQ_Number": 5, "Curve": {"x": 1}})", "origin: the value of \"Curve\" must be a number or a boolean" },
        { "deep nesting", deep, "origin: the value of \"EQ_Number\" must be a number or a boolean" },
        { "null", R"({"EQ_Number": null})", "origin: the value of \"EQ_Number\" must be a number or a boolean" },
        { "text", R"({"EQ_Number": "five"})", "origin: the value of \"EQ_Number\" must be a number or a boolean" },
    };
    for (const Case& c : cases) {
        auto entries = ParseSettings(c.text, "origin");
        ASSERT_FALSE(entries) << c.name;
        // Only the start is compared, because after "is not JSON: " come details this test does
        // not fix.
        EXPECT_EQ(entries.Error().substr(0, std::string(c.message).size()), c.message) << c.name << ": " << entries.Error();
    }

    // A script's bag may hold text; the control converts it.
    auto text = ParseSettings(R"({"dB_Max": "7"})", "bag", TextValues::Accepted);
    ASSERT_TRUE(text) << text.Error();
    EXPECT_EQ(text.Value().front().second.vt, VT_BSTR);
    // Accepting text values loosens nothing else: the outermost value must still be an object.
    EXPECT_EQ(ParseSettings("[]", "bag", TextValues::Accepted).Error(), "bag must be a JSON object of names to values");
}

TEST(SettingsFile, SizeLimit)
{
    std::string atLimit = "{\"EQ_Number\": 6}";
    // JSON allows spaces after the object, so padding brings the file to exactly the limit without
    // changing its one entry. One space more, below, is refused.
    atLimit.resize(MaxSettingsFileBytes, ' ');
    auto read = ReadSettingsFile(FileWith("at-limit.json", atLimit));
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(read.Value().size(), 1u);

    auto over = FileWith("over-limit.json", atLimit + " ");
    EXPECT_EQ(ReadSettingsFile(over).Error(), over.string() + " is larger than 1048576 bytes");
    EXPECT_EQ(ReadSettingsFile(WorkDir() / "missing.json").Error(), "cannot read " + (WorkDir() / "missing.json").string());
}

TEST(SettingsFile, WrittenWholeAndReadBack)
{
    SettingsEntries entries;
    entries.emplace_back("EQ_Number", Variant::Integer(9));
    entries.emplace_back("Curve_BackColor", Variant::Long(65280));
    entries.emplace_back("LP_Enable", Variant::Boolean(true));
    entries.emplace_back("EQ_F", Variant::Single(1234.5f));
    auto text = FormatSettings(entries);
    ASSERT_TRUE(text) << text.Error();
    // Entries keep their order, and a true Boolean is written as -1. Read back it is therefore a
    // VT_I4, which is why the round trip below compares formatted text and not the entries.
    EXPECT_EQ(text.Value(), "{\n  \"EQ_Number\": 9,\n  \"Curve_BackColor\": 65280,\n  \"LP_Enable\": -1,\n  \"EQ_F\": 1234.5\n}\n");

    // The target already exists with text that is no settings file, so reading it back succeeds
    // only if the old content is gone.
    auto path = FileWith("written.json", "old settings");
    ASSERT_TRUE(WriteSettingsFile(path, text.Value()));
    auto read = ReadSettingsFile(path);
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(FormatSettings(read.Value()).Value(), text.Value());
    // The whole folder is searched, so a partial file left there by another test would fail this
    // one too.
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();

    auto unwritable = std::filesystem::path("/nonexistent-directory/settings.json");
    EXPECT_EQ(WriteSettingsFile(unwritable, text.Value()).Error(), "cannot write /nonexistent-directory/settings.json");

    // A file holds numbers: anything else is refused before it is written.
    entries.emplace_back("Caption", Variant::String(u"text"));
    EXPECT_FALSE(FormatSettings(entries));
}

TEST(SettingsFile, ASaveKeepsTheFilesModeAndFailsWithoutHarm)
{
    auto path = FileWith("private.json", "{\"EQ_Number\": 6}\n");
    ::chmod(path.c_str(), 0600);
    // The mode was narrowed to 0600 after the file was made. A save that puts a new file in its
    // place must carry that mode over, or others could read settings that were private.
    ASSERT_TRUE(WriteSettingsFile(path, "{\"EQ_Number\": 9}\n"));
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // A save that does not fit the disk leaves the settings as they were.
    std::string large = "{\"EQ_Number\": 5" + std::string(10000, ' ') + "}";
    // The text is over 10000 bytes against a limit of 4096, so the write has to fail partway. The
    // limit is set in a child process to keep it off the other tests, and the lambda turns the
    // expected failure into 0 and an unexpected success into 1.
    int child = vandrel::testing::InChildWithFileSizeLimit(4096, [&] { return WriteSettingsFile(path, large) ? 1 : 0; });
    EXPECT_EQ(child, 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "{\"EQ_Number\": 9}\n");
}

TEST(SettingsFile, NamesAndPathsWithANulAreRefused)
{
    // The doubled backslash leaves the escape to JSON, so the NUL appears only once the name is
    // decoded. The message shows it in escaped form.
    auto entries = ParseSettings("{\"EQ_Number\\u0000x\": 5}", "origin", TextValues::Accepted);
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.Error(), "origin: the name \"EQ_Number\\u0000x\" contains a NUL character");

    // This is the path a C call would see if it stopped at the NUL. It is removed first, so its
    // existence afterwards would prove that the write had gone there.
    auto shorter = WorkDir() / "nul";
    std::filesystem::remove(shorter);
    std::filesystem::path withNul = shorter.string() + std::string(1, '\0') + ".json";
    EXPECT_EQ(WriteSettingsFile(withNul, "{}").Error(), "cannot write " + withNul.string() + ": the path contains a NUL character");
    EXPECT_FALSE(std::filesystem::exists(shorter));
    // The shorter path now holds valid settings, so a read that cut the name would succeed instead
    // of being refused.
    FileWith("nul", "{\"EQ_Number\": 5}");
    EXPECT_EQ(ReadSettingsFile(withNul).Error(), "cannot read " + withNul.string() + ": the path contains a NUL character");

    // Cut at its NUL this name is the folder, which a failed write's clean-up
    // would remove.
    auto folder = WorkDir() / "nul-name";
    std::filesystem::create_directories(folder);
    // The count of 14 is the NUL plus the 13 characters of settings.json; without it the string
    // would be empty.
    std::filesystem::path cut = folder.string() + "/" + std::string("\0settings.json", 14);
    EXPECT_FALSE(WriteSettingsFile(cut, "{}\n"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(SettingsFile, ANumberNoDoubleHoldsNamesItsEntry)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        { R"({"EQ_Number": 6, "dB_Max": 1e400})", "origin: the value of \"dB_Max\" is out of range" },
        { R"({"EQ_Number": -1e999})", "origin: the value of \"EQ_Number\" is out of range" },
        { R"({"EQ_Number": 1)"
          "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "}",
            "origin: the value of \"EQ_Number\" is out of range" },
        { "1e400", "origin: a number is out of range" },
    };
    // The bare 1e400 in the last case stands under no name, so its message can name only the
    // origin. The long row shows that a whole number without an exponent is held to the same
    // limit.
    for (const Case& c : cases)
        EXPECT_EQ(ParseSettings(c.text, "origin").Error(), c.message) << c.text;
    auto file = FileWith("overflow.json", R"({"Net_BackColor": 1e400})");
    EXPECT_EQ(ReadSettingsFile(file).Error(), file.string() + ": the value of \"Net_BackColor\" is out of range");
}
