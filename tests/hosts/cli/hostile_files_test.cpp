// The file commands against what is not an ordinary file: special files in
// a file's place, writes past the file-size limit, presets past the key cap
// and audio whose header lies. Each line fails with an error and the script
// goes on; nothing waits, nothing is replaced, nothing is left behind.

#include "audio/audio_file.h"
#include "cli_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cmath>

using namespace cli_test;
using nlohmann::json;

namespace {

// A folder of the test's own, empty.
std::filesystem::path Fresh(const std::string& name)
{
    auto folder = WorkDir() / "hostile" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A tenth of a second of a tone, 16-bit mono WAV.
std::filesystem::path Tone(const std::filesystem::path& path)
{
    vandrel::container::AudioData audio;
    audio.sampleRate = 48000;
    audio.channels = 1;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    for (int n = 0; n < 4800; ++n)
        audio.samples.push_back(static_cast<float>(0.5 * std::sin(0.1 * n)));
    EXPECT_TRUE(vandrel::container::WriteAudioFile(path, audio));
    return path;
}

// The binary on a script in `folder`, ended should it wait for good.
ShellResult RunIn(const std::filesystem::path& folder, const std::string& script, const std::string& before = "")
{
    std::ofstream(folder / "script.vandrel") << script;
    return Shell("cd " + Quote(folder.string()) + " && " + before + " timeout 60 " + Quote(Binary) + " run script.vandrel");
}

// The error lines by their line number.
std::map<int, json> Errors(const ShellResult& result)
{
    std::map<int, json> errors;
    for (const json& line : ParseLines(result.lines)) {
        if (line.contains("error"))
            errors[line["line"].get<int>()] = line;
    }
    return errors;
}

std::vector<std::string> Temporaries(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".tmp")
            found.push_back(entry.path().filename().string());
    }
    return found;
}

}

TEST(HostileFiles, SpecialFilesAreNeitherWaitedOnNorReplaced)
{
    auto folder = Fresh("special");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("fifo", folder / "link");
    std::filesystem::create_directory(folder / "folder");
    // A device of our own with the null device's numbers, where we may.
    const bool device = ::mknod((folder / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    Tone(folder / "tone.wav");
    std::vector<std::string> lines = {
        "spectrum fifo",
        "preset load fifo",
        "load fifo",
        "process fifo out.wav",
        "spectrum folder",
        "preset save fifo",
        "png fifo",
        "save fifo",
        "process tone.wav fifo",
        "process tone.wav link",
        "png folder",
    };
    if (device) {
        for (const char* line : { "process tone.wav device", "png device", "preset save device", "spectrum device", "load device" })
            lines.push_back(line);
    }
    std::string script = "new\n";
    for (const auto& line : lines)
        script += line + "\n";
    ShellResult result = RunIn(folder, script + "get EQ_Number\n");
    ASSERT_EQ(result.status, 0) << "124: it waited";
    auto errors = Errors(result);
    for (size_t l = 0; l < lines.size(); ++l) {
        const int number = static_cast<int>(l) + 2;
        ASSERT_TRUE(errors.count(number)) << lines[l];
        EXPECT_EQ(errors[number]["code"], 1002) << lines[l];
        // The settings writers name no reason.
        const bool settings = lines[l].find("save") != std::string::npos;
        const bool folderWritten = lines[l] == "png folder";
        const char* reason = settings ? "cannot write" : folderWritten ? "Is a directory"
                                                                       : "not a regular file";
        EXPECT_NE(errors[number]["error"].get<std::string>().find(reason), std::string::npos) << errors[number].dump();
    }
    EXPECT_EQ(json::parse(result.lines.back())["get"], "EQ_Number") << "the script went on";
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "fifo"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "folder"));
    if (device) {
        EXPECT_TRUE(std::filesystem::is_character_file(folder / "device"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    EXPECT_TRUE(Temporaries(folder).empty());
}

// "-" is a file of that name to the audio commands, never standard input,
// which is the script here.
TEST(HostileFiles, StandardInputIsNoAudioFile)
{
    auto folder = Fresh("dash");
    ShellResult result = Shell("cd " + Quote(folder.string()) + " && printf 'new\\nspectrum -\\nprocess - out.wav\\nget EQ_Number\\n' | timeout 60 "
        + Quote(Binary) + " run -");
    ASSERT_EQ(result.status, 0);
    auto errors = Errors(result);
    for (int line : { 2, 3 }) {
        ASSERT_TRUE(errors.count(line)) << line;
        EXPECT_EQ(errors[line]["error"], std::string(line == 2 ? "spectrum" : "process") + ": cannot read -: No such file or directory");
    }
    EXPECT_EQ(json::parse(result.lines.back())["get"], "EQ_Number");
}

// A library in a FIFO's place is refused, not waited on: given to
// `register`, or named by the registry.
TEST(HostileFiles, LibrariesThatAreNotFilesAreRefused)
{
    auto folder = Fresh("library");
    auto library = folder / "Vandrel.ocx";
    std::filesystem::copy_file(VANDREL_BINARY_DIR "/lib/Vandrel.ocx", library);
    auto registry = "VANDREL_REGISTRY=" + Quote((folder / "registry.json").string());
    ASSERT_EQ(Shell(registry + " " + Quote(Binary) + " register " + Quote(library.string())).status, 0);
    std::filesystem::remove(library);
    ASSERT_EQ(::mkfifo(library.c_str(), 0644), 0);

    ShellResult registering = Shell(registry + " timeout 60 " + Quote(Binary) + " register " + Quote(library.string()), true);
    EXPECT_EQ(registering.status, 1);
    ASSERT_FALSE(registering.lines.empty());
    EXPECT_NE(registering.lines.back().find("not a regular file"), std::string::npos) << registering.lines.back();

    ShellResult created = RunIn(folder, "new\nget EQ_Number\n", registry);
    EXPECT_EQ(created.status, 0);
    auto errors = Errors(created);
    ASSERT_TRUE(errors.count(1));
    EXPECT_NE(errors[1]["error"].get<std::string>().find("not a regular file"), std::string::npos) << errors[1].dump();
}

// Under a file-size limit every write fails with an error instead of the
// signal ending the container, and leaves no temporary file.
TEST(HostileFiles, WritesPastTheFileSizeLimitFailAndTheScriptGoesOn)
{
    auto folder = Fresh("limit");
    Tone(folder / "tone.wav");
    const std::vector<std::string> writes = { "process tone.wav out.wav", "preset save preset.json", "png out.png" };
    std::string script = "new\n";
    for (const auto& line : writes)
        script += line + "\n";
    // 512-byte blocks: one.
    ShellResult result = RunIn(folder, script + "get EQ_Number\n", "ulimit -f 1 &&");
    ASSERT_EQ(result.status, 0) << "153: ended by SIGXFSZ";
    auto errors = Errors(result);
    for (size_t l = 0; l < writes.size(); ++l) {
        const int number = static_cast<int>(l) + 2;
        ASSERT_TRUE(errors.count(number)) << writes[l];
        EXPECT_EQ(errors[number]["code"], 1002);
        const bool settings = writes[l].find("save") != std::string::npos;
        EXPECT_NE(errors[number]["error"].get<std::string>().find(settings ? "cannot write" : "File too large"), std::string::npos) << errors[number].dump();
    }
    EXPECT_EQ(json::parse(result.lines.back())["get"], "EQ_Number");
    for (const char* name : { "out.wav", "preset.json", "out.png" })
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(Temporaries(folder).empty());
}

// Limits and lying headers: refused with an error, and nothing written.
TEST(HostileFiles, AudioAndPresetsPastTheLimitsAreRefused)
{
    auto folder = Fresh("limits");
    // An AU file of 100 samples whose header states more data than it holds
    // read as no audio, and processing it into itself wrote an empty file.
    vandrel::container::AudioData audio;
    audio.sampleRate = 8000;
    audio.channels = 1;
    audio.format = SF_FORMAT_AU | SF_FORMAT_PCM_16;
    audio.samples.assign(100, 0.25f);
    ASSERT_TRUE(vandrel::container::WriteAudioFile(folder / "h.au", audio));
    std::string bytes;
    {
        std::ifstream in(folder / "h.au", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.replace(8, 4, std::string("\x80\0\0\0", 4));
    std::ofstream(folder / "h.au", std::ios::binary) << bytes;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    audio.samples.clear();
    ASSERT_TRUE(vandrel::container::WriteAudioFile(folder / "empty.wav", audio));
    // 80000 keys in 869 KB.
    std::string keys = "{\"format\": \"vandrel-preset\", \"version\": 1";
    for (int k = 0; k < 80000; ++k)
        keys += ", \"k" + std::to_string(k) + "\": 1";
    std::ofstream(folder / "keys.json") << keys << "}";

    const std::vector<std::pair<std::string, std::string>> cases = {
        { "process h.au h.au", "cannot read" },
        { "process empty.wav out.wav", "no audio in it" },
        { "spectrum empty.wav", "no audio in it" },
        { "preset load keys.json", "more than 256 entries" },
        { "load keys.json", "more than 256 entries" },
        { "bag " + keys + "}", "more than 256 entries" },
    };
    std::string script = "new\n";
    for (const auto& [line, reason] : cases)
        script += line + "\n";
    ShellResult result = RunIn(folder, script + "get EQ_Number\n");
    ASSERT_EQ(result.status, 0);
    auto errors = Errors(result);
    for (size_t l = 0; l < cases.size(); ++l) {
        const int number = static_cast<int>(l) + 2;
        ASSERT_TRUE(errors.count(number)) << cases[l].first.substr(0, 40);
        EXPECT_NE(errors[number]["error"].get<std::string>().find(cases[l].second), std::string::npos) << errors[number].dump();
    }
    std::string after;
    {
        std::ifstream in(folder / "h.au", std::ios::binary);
        after.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(after, bytes) << "the file it was to be written over stays";
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
}
