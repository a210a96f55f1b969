// Runs the `vandrel` binary as a container's user would.

#include "framework/render.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using nlohmann::json;

namespace {

// Starts the built binary through the shell and checks what a caller can observe: the exit status,
// the JSON lines on standard output and the PNG files left on disk. Scripts go in as files through
// RunScript or down a pipe, and Shell turns each run into a Result. Images are read back to check
// their size, at 15 control units to a pixel before scaling. The work folder outlives a run, so a
// test that must prove an image was written removes the old one first.
const std::string Binary = VANDREL_BINARY_DIR "/bin/vandrel";

std::filesystem::path WorkDir()
{
    auto dir = std::filesystem::path(VANDREL_BINARY_DIR) / "cli_test";
    std::filesystem::create_directories(dir);
    return dir;
}

// The status stays -1 when the command could not be started or did not exit normally, which no
// expected status matches.
struct Result {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the shell command, standard error discarded; collects standard output.
Result Shell(const std::string& command)
{
    Result result;
    // The redirection is appended to the text, so in a pipeline it applies to the last command,
    // which is the binary under test.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return result;
    std::string out;
    char buffer[4096];
    size_t n;
    // Standard output is drained to its end before pclose waits; a child with more output than the
    // pipe holds could not finish otherwise.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    // The newline that ends the last line adds no empty entry, so the number of entries is the
    // number of lines printed.
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

// The text must hold no single quote, which would end the quoting early.
std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

Result RunScript(const std::string& name, const std::string& script)
{
    auto path = WorkDir() / (name + ".vandrel");
    // The stream is a temporary, so the script is flushed and closed before the shell opens it.
    std::ofstream(path) << script;
    return Shell(Quote(Binary) + " run " + Quote(path.string()));
}

}

TEST(Cli, ScriptWithStatePngAndErrors)
{
    std::string png = (WorkDir() / "script.png").string();
    std::filesystem::remove(png);
    Result result = RunScript("script",
        "# a comment\n"
        "state\n"
        "new\n"
        "\n"
        "resize 10380 3765\n"
        "state\n"
        "bogus 1 2\n"
        "png " + png + "\n"
        "png /nonexistent-directory/x.png\n"
        "resize 10380\n"
        "resize 0 0\n"
        "png " + png + ".empty.png\n");
    EXPECT_EQ(result.status, 0);
    // Six of the twelve lines answer: 2, 6, 7, 9, 10 and 12. Comments and blank lines print
    // nothing but still count in the reported line numbers, and successful commands other than
    // state are silent, "resize 0 0" among them.
    ASSERT_EQ(result.lines.size(), 6u);

    json noControl = json::parse(result.lines[0]);
    EXPECT_EQ(noControl, json::parse(R"({"error": "no control: run 'new' first", "code": 1001, "line": 2})"));

    json state = json::parse(result.lines[1]).at("state");
    EXPECT_NEAR(state["X_Scale"].get<double>(), 1392.64, 0.01);
    // Compared as printed text: a float widened to double would show a longer run of digits.
    EXPECT_EQ(state["Y_Scale"].dump(), "68.1");
    EXPECT_EQ(state["controls"]["Picture1"]["Top"], 90.0);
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
    // The message contains a parenthesis followed by a quote, which would end a plain raw string,
    // hence the j delimiter.
    EXPECT_EQ(usage, json::parse(R"j({"error": "resize: missing H (usage: resize W H)", "code": 1000, "line": 10})j"));

    // A control sized to nothing has no pixels to write.
    json empty = json::parse(result.lines[5]);
    EXPECT_EQ(empty["code"], 1002);
    EXPECT_EQ(empty["line"], 12);

    framework::RenderedImage image = framework::ReadPng(png);
    // 10380 / 15 = 692 and 3765 / 15 = 251.
    EXPECT_EQ(image.Width(), 692);
    EXPECT_EQ(image.Height(), 251);
}

TEST(Cli, StandardInputAndScale)
{
    std::string png = (WorkDir() / "stdin.png").string();
    // The doubled backslashes leave \n for printf to expand. The 2 after the path is the scale:
    // 1500 / 15 * 2 = 200 pixels.
    Result result = Shell("printf 'new\\nresize 1500 1500\\npng " + png + " 2\\nstate\\n' | " + Quote(Binary) + " run -");
    EXPECT_EQ(result.status, 0);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(json::parse(result.lines[0])["state"]["controls"]["UserControl"]["Width"], 1500.0);
    framework::RenderedImage image = framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 200);
    EXPECT_EQ(image.Height(), 200);
}

TEST(Cli, RenderCommand)
{
    std::string png = (WorkDir() / "render.png").string();
    std::filesystem::remove(png);
    EXPECT_EQ(Shell(Quote(Binary) + " render -o " + Quote(png)).status, 0);
    framework::RenderedImage image = framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 692);
    EXPECT_EQ(image.Height(), 251);

    // The same file is written over; 3000 / 15 * 2 = 400 wide and 1500 / 15 * 2 = 200 high.
    EXPECT_EQ(Shell(Quote(Binary) + " render --size 3000,1500 --scale 2 -o " + Quote(png)).status, 0);
    image = framework::ReadPng(png);
    EXPECT_EQ(image.Width(), 400);
    EXPECT_EQ(image.Height(), 200);
}

TEST(Cli, ExitStatus)
{
    // Status 2 answers a command line that is incomplete or malformed, 1 a well-formed one whose
    // file cannot be opened or written.
    EXPECT_EQ(Shell(Quote(Binary)).status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " frobnicate").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render --scale 0 -o x.png").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render --size 10 -o x.png").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " render -o /nonexistent-directory/x.png").status, 1);
    EXPECT_EQ(Shell(Quote(Binary) + " run").status, 2);
    EXPECT_EQ(Shell(Quote(Binary) + " run /nonexistent-directory/script").status, 1);
    // A script whose commands all fail still ran: 0.
    Result failing = RunScript("failing", "state\nresize 1 1\n");
    EXPECT_EQ(failing.status, 0);
    EXPECT_EQ(failing.lines.size(), 2u);
}
