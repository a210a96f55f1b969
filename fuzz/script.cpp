// Script lines of the command-line container, as `vandrel run` reads them:
// the command language and the session, which reaches the control in the
// built Vandrel.ocx through the container core, as the container does.
// The files a script names live in the scratch folder, under their last
// name component; pictures are drawn at most at scale 2, so that runs stay
// fast (the size limits of pictures are the product's own tests).
//
// Invariants: every output is one JSON object; an error names the line that
// failed and a documented code (a run-time error number, the host's usage,
// no-control or file code, or a failing status); an event's arguments are
// numbers; the control's state after the script shows no NaN in its
// geometry; the folder the files go in is still there; once the session is
// gone no object of the control library is alive.

#include "fuzz/support.h"

#include "framework/com/class_loader.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/control_library.h"
#include "hosts/cli/script.h"
#include "hosts/cli/session.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vandrel::cli;
using vandrel::fuzz::Check;

using Handler = void (*)(Interpreter&, const Arguments&);

Handler OriginalHandler(std::string_view name)
{
    for (const Command& command : Commands()) {
        if (command.name == name)
            return command.handler;
    }
    vandrel::fuzz::Fail("the command language has no command " + std::string(name));
}

// FILE as a name in the scratch folder: its last component, without the
// folder's own names.
std::string ScratchPath(const std::string& file)
{
    std::string name = file.substr(std::min(file.size(), file.find_last_of('/') + 1));
    if (name.empty() || name == "." || name == "..")
        name = "_";
    return (vandrel::fuzz::ScratchFolder() / name.substr(0, 64)).string();
}

// The command with every file it names in the scratch folder and a picture's
// SCALE at most 2. (The values go through a vector: GCC 12 takes a variant
// moved straight into Add for uninitialized.)
template<const char* Name, size_t... FileArguments>
void WithScratchFiles(Interpreter& in, const Arguments& args)
{
    static const Handler original = OriginalHandler(Name);
    constexpr std::array<size_t, sizeof...(FileArguments)> files { FileArguments... };
    std::vector<Arguments::Value> values;
    for (size_t i = 0; i < args.Count(); ++i) {
        if (std::find(files.begin(), files.end(), i) != files.end())
            values.emplace_back(ScratchPath(args.String(i)));
        else if (std::string_view(Name) == "png" && i == 1)
            values.emplace_back(std::in_place_index<0>, std::min(args.Number(i), 2.0));
        else
            values.emplace_back(args.String(i));
    }
    Arguments redirected;
    for (auto& value : values)
        redirected.Add(std::move(value));
    original(in, redirected);
}

constexpr char Png[] = "png";
constexpr char Save[] = "save";
constexpr char Load[] = "load";
constexpr char PresetCommand[] = "preset";
constexpr char Process[] = "process";
constexpr char Spectrum[] = "spectrum";

// Every command that names a file writes or reads it in the scratch folder
// only: a fuzzed script must not touch anything else.
std::vector<Command> FuzzCommands()
{
    std::vector<Command> commands(Commands().begin(), Commands().end());
    for (Command& command : commands) {
        if (command.name == Png)
            command.handler = WithScratchFiles<Png, 0>;
        else if (command.name == Save)
            command.handler = WithScratchFiles<Save, 0>;
        else if (command.name == Load)
            command.handler = WithScratchFiles<Load, 0>;
        else if (command.name == PresetCommand)
            command.handler = WithScratchFiles<PresetCommand, 1>;
        else if (command.name == Process)
            command.handler = WithScratchFiles<Process, 0, 1>;
        else if (command.name == Spectrum)
            command.handler = WithScratchFiles<Spectrum, 0>;
    }
    return commands;
}

bool IsDocumentedCode(int64_t code)
{
    for (int64_t number : { 5, 6, 9, 11, 340, 360, 380 }) {
        if (code == number)
            return true;
    }
    if (code == static_cast<int>(ErrorCode::Usage) || code == static_cast<int>(ErrorCode::NoControl)
        || code == static_cast<int>(ErrorCode::Output))
        return true;
    // A failing status as an unsigned 32-bit number.
    return code >= 0x80000000LL && code <= 0xFFFFFFFFLL;
}

void CheckOutput(const std::string& line, int lineNumber)
{
    auto output = nlohmann::json::parse(line, nullptr, false);
    Check(output.is_object(), "an output line that is not a JSON object: " + line);
    if (output.contains("error")) {
        Check(output["line"] == lineNumber, "an error that names another line: " + line);
        Check(output["code"].is_number_integer() && IsDocumentedCode(output["code"].get<int64_t>()),
            "an error with a code outside the documented set: " + line);
    } else if (output.contains("event")) {
        for (const auto& [name, value] : output.items())
            Check(name == "event" || value.is_number(), "an event argument that is not a number: " + line);
    } else if (output.contains("state")) {
        vandrel::fuzz::CheckStateGeometry(output["state"]);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<Command> commands = FuzzCommands();
    // Each script starts with no files, so that it runs alike every time.
    for (const auto& entry : std::filesystem::directory_iterator(vandrel::fuzz::ScratchFolder()))
        std::filesystem::remove_all(entry.path());
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    {
        Session session;
        std::ostringstream out;
        Interpreter interpreter(session, out, commands);
        std::string line;
        for (int number = 1; std::getline(script, line); ++number) {
            interpreter.RunLine(line, number);
            std::istringstream outputs(out.str());
            out.str("");
            for (std::string output; std::getline(outputs, output);)
                CheckOutput(output, number);
        }
        if (session.HasControl())
            vandrel::fuzz::CheckStateGeometry(session.State());
    }
    Check(std::filesystem::is_directory(vandrel::fuzz::ScratchFolder()), "a command removed the folder its file was to go in");
    // The control library stays loaded; with the session gone it must hold
    // no object.
    if (void* library = ::dlopen(BuildTreeLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        auto canUnloadNow = reinterpret_cast<vandrel::com::DllCanUnloadNowFunction>(::dlsym(library, "DllCanUnloadNow"));
        Check(canUnloadNow && canUnloadNow() == vandrel::com::S_OK, "an object of the control library outlived the session");
        ::dlclose(library);
    }
    return 0;
}
