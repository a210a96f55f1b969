#pragma once

// Helpers of the command-line container's tests: a work directory in the
// build tree, the `vandrel` binary run through a shell, and a container
// driven in-process line by line.

#include "hosts/cli/script.h"
#include "hosts/cli/session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace cli_test {

using nlohmann::json;

inline const std::string Binary = VANDREL_BINARY_DIR "/bin/vandrel";

inline std::filesystem::path WorkDir()
{
    auto dir = std::filesystem::path(VANDREL_BINARY_DIR) / "cli_test";
    std::filesystem::create_directories(dir);
    return dir;
}

struct ShellResult {
    int status = -1;
    std::vector<std::string> lines;
};

inline std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// Runs the shell command; collects standard output (and standard error with
// `withErrors`).
inline ShellResult Shell(const std::string& command, bool withErrors = false)
{
    ShellResult result;
    FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe)
        return result;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

// `vandrel run` on a script file, with `environment` ("NAME=value ...")
// before it.
inline ShellResult RunScript(const std::string& name, const std::string& script, const std::string& environment = "")
{
    auto path = WorkDir() / (name + ".vandrel");
    std::ofstream(path) << script;
    return Shell(environment + " " + Quote(Binary) + " run " + Quote(path.string()));
}

inline std::vector<json> ParseLines(const std::vector<std::string>& lines)
{
    std::vector<json> parsed;
    for (const auto& line : lines)
        parsed.push_back(json::parse(line));
    return parsed;
}

// One session and its interpreter, fed line by line; each call returns the
// lines printed meanwhile. Lines are numbered on across calls.
class Container {
public:
    std::vector<json> Run(const std::string& script)
    {
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);)
            interpreter.RunLine(line, ++m_line);
        std::vector<json> printed;
        std::istringstream lines(out.str().substr(m_read));
        m_read = out.str().size();
        for (std::string line; std::getline(lines, line);)
            printed.push_back(json::parse(line));
        return printed;
    }
    int LineNumber() const { return m_line; }

    vandrel::cli::Session session;
    std::ostringstream out;
    vandrel::cli::Interpreter interpreter { session, out };

private:
    int m_line = 0;
    size_t m_read = 0;
};

// The one output line of a query.
inline json Single(const std::vector<json>& lines)
{
    EXPECT_EQ(lines.size(), 1u) << json(lines).dump();
    return lines.empty() ? json() : lines.front();
}

}
