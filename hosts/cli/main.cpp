// vandrel: the command-line container of the control.
//
//   vandrel render [--size W,H | --pixels W,H] [--scale S] -o FILE.png
//       Creates a control (Initialize), sizes it to W x H twips, or W x H
//       pixels of 15 twips (default the design extent 10380 x 3765 twips,
//       692 x 251 pixels), and writes it as a PNG at scale S (default 1:
//       15 twips a pixel).
//   vandrel run SCRIPT
//       Runs host commands from the file SCRIPT, or from standard input for
//       '-'; see script.h for the language.
//   vandrel register [LIBRARY] / vandrel unregister [LIBRARY]
//       Loads the control library (default: the build tree's Vandrel.ocx)
//       and calls its DllRegisterServer / DllUnregisterServer, which write
//       the registry at $VANDREL_REGISTRY (else the XDG default). Entries of
//       the registry that are not records stay as they are and are named
//       on standard error; a failure says why.
//   vandrel typelib
//       Creates a control and prints its type library as IDL text.
//   vandrel --version
//       Prints the version of this container.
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

#include <CLI/CLI.hpp>
#include <csignal>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using vandrel::cli::CliError;

constexpr int BadCommandLine = 2;

struct TwipsSize {
    int64_t width = 10380;
    int64_t height = 3765;
};

std::optional<double> ParseScale(std::string_view text)
{
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
        return std::nullopt;
    return value;
}

std::optional<int64_t> ParseTwips(std::string_view text)
{
    int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0 || value > 2147483647)
        return std::nullopt;
    return value;
}

// A size "W,H" in units of `twipsPerUnit` twips, in twips.
template<int64_t twipsPerUnit>
std::optional<TwipsSize> ParseSizeIn(std::string_view text)
{
    size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    auto width = ParseTwips(text.substr(0, comma));
    auto height = ParseTwips(text.substr(comma + 1));
    if (!width || !height || *width > 2147483647 / twipsPerUnit || *height > 2147483647 / twipsPerUnit)
        return std::nullopt;
    return TwipsSize { *width * twipsPerUnit, *height * twipsPerUnit };
}

constexpr auto ParseSize = ParseSizeIn<1>;
// The renderer's pixel at scale 1.
constexpr auto ParsePixels = ParseSizeIn<static_cast<int64_t>(vandrel::model::TwipsPerPixel)>;

// A check for CLI11, which names the option before the message: the message
// when `parse` refuses the text, else nothing.
template<typename Parse>
CLI::Validator Wants(Parse parse, std::string_view what)
{
    return CLI::Validator(
        [=](const std::string& text) {
            return parse(text) ? std::string() : "wants " + std::string(what) + ", not '" + text + "'";
        },
        std::string());
}

int Render(const TwipsSize& size, double scale, const std::string& output)
{
    try {
        vandrel::cli::Session session;
        session.New();
        session.Resize(size.width, size.height);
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

int Registration(const std::optional<std::string>& library, bool registering)
{
    auto result = vandrel::cli::CallRegistrationExport(library ? std::filesystem::path(*library) : vandrel::cli::BuildTreeLibrary(), registering);
    if (!result) {
        std::cerr << "vandrel: " << result.Error() << '\n';
        return 1;
    }
    for (const std::string& skipped : vandrel::cli::SkippedRegistryEntries())
        std::cerr << "vandrel: left as it is: " << skipped << '\n';
    return 0;
}

int TypeLibrary()
{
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

int Run(const std::string& script)
{
    vandrel::cli::Session session;
    vandrel::cli::Interpreter interpreter(session, std::cout);
    if (script == "-") {
        interpreter.Run(std::cin);
        return 0;
    }
    std::ifstream in { script };
    if (!in) {
        std::cerr << "vandrel: cannot read script '" << script << "'\n";
        return 1;
    }
    interpreter.Run(in);
    if (in.bad()) {
        std::cerr << "vandrel: error reading script '" << script << "'\n";
        return 1;
    }
    return 0;
}

}

namespace {

// The script commands for a reader: usage and summary, one a line, in the
// order of the command table. (The script's own help command prints them as
// JSON for programs.)
std::string ScriptCommandList()
{
    size_t width = 0;
    for (const auto& command : vandrel::cli::Commands())
        width = std::max(width, vandrel::cli::Usage(command).size());
    std::ostringstream text;
    text << "Script commands (vandrel run SCRIPT, one a line; # starts a comment):\n";
    for (const auto& command : vandrel::cli::Commands()) {
        std::string usage = vandrel::cli::Usage(command);
        text << "  " << usage << std::string(width - usage.size() + 2, ' ') << command.summary << '\n';
    }
    return text.str();
}

}

int main(int argc, char** argv)
{
    // A write past the file-size limit then fails (EFBIG) and is reported,
    // instead of ending the process with the script or the session in it.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    CLI::App app { "The command-line container of the Vandrel equalizer control.", "vandrel" };
    // One command; an unknown word is refused as an unexpected argument.
    app.require_subcommand(0, 1);

    app.set_version_flag("--version", "vandrel " VANDREL_VERSION);

    std::string sizeText, pixelsText, scaleText, output;
    CLI::App* render = app.add_subcommand("render", "Draw a new control into a PNG file");
    CLI::Option* size = render->add_option("--size", sizeText, "Size in twips (default 10380,3765)")
                            ->type_name("W,H")
                            ->check(Wants(ParseSize, "W,H in whole twips"))
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    render->add_option("--pixels", pixelsText, "Size in pixels of 15 twips (default 692,251)")
        ->type_name("W,H")
        ->check(Wants(ParsePixels, "W,H in whole pixels up to 143165576"))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->excludes(size);
    render->add_option("--scale", scaleText, "Pixels per 15 twips (default 1)")
        ->type_name("S")
        ->check(Wants(ParseScale, "a number greater than 0"))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    render->add_option("-o", output, "The PNG file to write")->type_name("FILE.png")->required()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    std::string script;
    CLI::App* run = app.add_subcommand("run", "Run host commands from SCRIPT, or from standard input for -");
    run->add_option("SCRIPT", script, "A file of host commands, or -")->type_name("")->required();

    std::optional<std::string> library;
    CLI::App* registering = app.add_subcommand("register", "Register the control library (default: the build tree's)");
    registering->add_option("LIBRARY", library, "The control library")->type_name("");
    CLI::App* unregistering = app.add_subcommand("unregister", "Remove the control library's registration");
    unregistering->add_option("LIBRARY", library, "The control library")->type_name("");

    CLI::App* typelib = app.add_subcommand("typelib", "Print the control's type library as IDL text");
    CLI::App* help = app.add_subcommand("help", "Print this help and the script commands");
    app.footer("Run 'vandrel help' for the commands a script (vandrel run) takes.");

    auto badCommandLine = [](std::string_view message) {
        std::cerr << "vandrel: " << message << "\nRun 'vandrel --help' or 'vandrel COMMAND --help' for the usage.\n";
        return BadCommandLine;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error);
        return badCommandLine(error.what());
    }
    if (app.get_subcommands().empty())
        return badCommandLine("missing command");

    if (*render) {
        TwipsSize twips = !sizeText.empty() ? *ParseSize(sizeText) : !pixelsText.empty() ? *ParsePixels(pixelsText)
                                                                                         : TwipsSize();
        return Render(twips, scaleText.empty() ? 1.0 : *ParseScale(scaleText), output);
    }
    if (*run)
        return Run(script);
    if (*registering || *unregistering)
        return Registration(library, static_cast<bool>(*registering));
    if (*typelib)
        return TypeLibrary();
    if (*help)
        std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal) << '\n'
                  << ScriptCommandList();
    return 0;
}
