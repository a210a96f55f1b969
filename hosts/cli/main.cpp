// vandrel: the command-line container of the control.
//
//   vandrel render [--size W,H] [--scale S] -o FILE.png
//       Creates a control (Initialize), sizes it to W x H twips (default the
//       design extent 10380 x 3765) and writes it as a PNG at scale S
//       (default 1: 15 twips a pixel).
//   vandrel run SCRIPT
//       Runs host commands from the file SCRIPT, or from standard input for
//       '-'; see script.h for the language.
//   vandrel register [LIBRARY] / vandrel unregister [LIBRARY]
//       Loads the control library (default: the build tree's Vandrel.ocx)
//       and calls its DllRegisterServer / DllUnregisterServer, which write
//       the registry at $VANDREL_REGISTRY (else the XDG default).
//   vandrel typelib
//       Creates a control and prints its type library as IDL text.
//
// The control comes from the library the registry names for
// Vandrel.UserControl1, else from <this program's directory>/../lib/Vandrel.ocx.
//
// Exit status: 0 when the command did its work or the script ran to its end
// (also when commands in it failed: each failure is an error line on
// standard output); 1 when it failed or the script file could not be read
// (a message on standard error); 2 for a bad command line.

#include "hosts/cli/cli_error.h"
#include "hosts/cli/control_library.h"
#include "hosts/cli/script.h"
#include "hosts/cli/session.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using vandrel::cli::CliError;

constexpr const char* UsageText =
    "usage: vandrel render [--size W,H] [--scale S] -o FILE.png\n"
    "       vandrel run SCRIPT|-\n"
    "       vandrel register [LIBRARY]\n"
    "       vandrel unregister [LIBRARY]\n"
    "       vandrel typelib\n";

int BadCommandLine(const std::string& message)
{
    std::cerr << "vandrel: " << message << '\n'
              << UsageText;
    return 2;
}

bool ParseNumber(std::string_view text, double& value)
{
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool ParseTwips(std::string_view text, int64_t& value)
{
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= 0
        && value <= 2147483647;
}

int Render(int argc, char** argv)
{
    int64_t width = 10380, height = 3765;
    double scale = 1;
    std::string output;
    for (int i = 2; i < argc; ++i) {
        std::string_view option = argv[i];
        if (i + 1 >= argc)
            return BadCommandLine("missing value after " + std::string(option));
        std::string_view value = argv[++i];
        if (option == "--size") {
            size_t comma = value.find(',');
            if (comma == std::string_view::npos || !ParseTwips(value.substr(0, comma), width) || !ParseTwips(value.substr(comma + 1), height))
                return BadCommandLine("--size wants W,H in whole twips, not '" + std::string(value) + "'");
        } else if (option == "--scale") {
            if (!ParseNumber(value, scale) || !(scale > 0))
                return BadCommandLine("--scale wants a number greater than 0, not '" + std::string(value) + "'");
        } else if (option == "-o") {
            output = value;
        } else {
            return BadCommandLine("unknown option " + std::string(option));
        }
    }
    if (output.empty())
        return BadCommandLine("render needs -o FILE.png");
    try {
        vandrel::cli::Session session;
        session.New();
        session.Resize(width, height);
        session.WritePng(output, scale);
    } catch (const CliError& error) {
        std::cerr << "vandrel: render failed: " << error.what() << " (" << error.code() << ")\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vandrel: render failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

int Registration(int argc, char** argv, bool registering)
{
    if (argc > 3)
        return BadCommandLine(std::string(argv[1]) + " takes at most one LIBRARY");
    std::filesystem::path library = argc == 3 ? std::filesystem::path(argv[2]) : vandrel::cli::BuildTreeLibrary();
    auto result = vandrel::cli::CallRegistrationExport(library, registering);
    if (!result) {
        std::cerr << "vandrel: " << result.Error() << '\n';
        return 1;
    }
    return 0;
}

int TypeLibrary(int argc, char**)
{
    if (argc != 2)
        return BadCommandLine("typelib takes no arguments");
    try {
        vandrel::cli::Session session;
        session.New();
        std::cout << session.TypeLibraryIdl();
    } catch (const std::exception& error) {
        std::cerr << "vandrel: typelib failed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv)
{
    if (argc != 3)
        return BadCommandLine("run takes one SCRIPT (a file, or - for standard input)");
    std::string_view script = argv[2];
    vandrel::cli::Session session;
    vandrel::cli::Interpreter interpreter(session, std::cout);
    if (script == "-") {
        interpreter.Run(std::cin);
    } else {
        std::ifstream in { std::string(script) };
        if (!in) {
            std::cerr << "vandrel: cannot read script '" << script << "'\n";
            return 1;
        }
        interpreter.Run(in);
        if (in.bad()) {
            std::cerr << "vandrel: error reading script '" << script << "'\n";
            return 1;
        }
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc < 2)
        return BadCommandLine("missing command");
    std::string_view command = argv[1];
    if (command == "render")
        return Render(argc, argv);
    if (command == "run")
        return Run(argc, argv);
    if (command == "register" || command == "unregister")
        return Registration(argc, argv, command == "register");
    if (command == "typelib")
        return TypeLibrary(argc, argv);
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << UsageText;
        return 0;
    }
    return BadCommandLine("unknown command '" + std::string(command) + "'");
}
