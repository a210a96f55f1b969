// The command table of the host command language (script.h) and the
// handlers. Handlers only parse, call the Session and print: no control logic.

#include "audio/audio_file.h"
#include "audio/spectrum.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/script.h"
#include "hosts/cli/values.h"
#include "hosts/core/equalizer_state.h"
#include "hosts/core/preset.h"
#include "hosts/core/settings_file.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>

namespace vandrel::cli {

namespace {

using vandrel::com::PointerAction;
using vandrel::com::SHORT;

// Ends a command with a Usage failure whose message starts with the command's name. It does not
// return, so Value and Action need no return after calling it.
[[noreturn]] void UsageError(std::string_view command, const std::string& message)
{
    throw CliError(ErrorCode::Usage, std::string(command) + ": " + message);
}

// Turns the text of a value into a Variant for put, putid and handler, or raises a usage error
// that quotes the text. The result is moved out of the local optional.
vandrel::com::Variant Value(std::string_view command, const std::string& text)
{
    auto value = ParseValue(text);
    if (!value)
        UsageError(command, "VALUE must be a number, true or false, not '" + text + "'");
    return std::move(*value);
}

// The range is checked on the 64-bit value, before narrowing: a plain cast would turn 40000 into
// -25536 and pass it on as if it had been asked for.
SHORT Short(std::string_view command, std::string_view name, int64_t value)
{
    if (value < std::numeric_limits<SHORT>::min() || value > std::numeric_limits<SHORT>::max())
        UsageError(command, std::string(name) + " must fit 16 bits (-32768 .. 32767)");
    return static_cast<SHORT>(value);
}

// Infinities and finite values beyond the float range are refused while still a double, because
// converting such a double to float is undefined. 1e39 fails, as FLT_MAX is about 3.4e38.
float Coordinate(std::string_view command, std::string_view name, double value)
{
    if (std::fabs(value) > FLT_MAX)
        UsageError(command, std::string(name) + " must fit a float");
    return static_cast<float>(value);
}

// The words must match exactly, in lower case. Mouse and fire share this mapping, so both accept
// the same four actions.
PointerAction Action(std::string_view command, const std::string& text)
{
    if (text == "down")
        return PointerAction::Down;
    if (text == "move")
        return PointerAction::Move;
    if (text == "up")
        return PointerAction::Up;
    if (text == "double")
        return PointerAction::DoubleClick;
    UsageError(command, "the action must be down, move, up or double, not '" + text + "'");
}

void New(Interpreter& in, const Arguments& args)
{
    // Arguments are positional, so this catches a line such as "new 9000", where W is given and H
    // is not.
    if (args.Has(0) != args.Has(1))
        UsageError("new", "give both W and H, or neither");
    // Stays empty when no size was given, which leaves the choice of size to the session.
    std::optional<std::pair<int64_t, int64_t>> size;
    if (args.Has(0))
        size.emplace(args.Integer(0), args.Integer(1));
    in.session().NewSized(size);
}

void Resize(Interpreter& in, const Arguments& args)
{
    in.session().Resize(args.Integer(0), args.Integer(1));
}

void State(Interpreter& in, const Arguments&)
{
    in.Emit({ { "state", in.session().State() } });
}

void Png(Interpreter& in, const Arguments& args)
{
    double scale = args.Has(1) ? args.Number(1) : 1.0;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales:
    // every comparison with NaN is false.
    if (!(scale > 0))
        throw CliError(ErrorCode::Usage, "png: SCALE must be greater than 0");
    in.session().WritePng(args.String(0), scale);
}

void Put(Interpreter& in, const Arguments& args)
{
    in.session().Put(args.String(0), Value("put", args.String(1)));
}

void PutId(Interpreter& in, const Arguments& args)
{
    // The DISPID is parsed before the value, so a line with both wrong reports the DISPID, and
    // nothing is set.
    auto dispid = ParseDispid(args.String(0));
    if (!dispid)
        UsageError("putid", "DISPID must be a 32-bit number, decimal or 0x hex, not '" + args.String(0) + "'");
    in.session().PutId(*dispid, Value("putid", args.String(1)));
}

void Get(Interpreter& in, const Arguments& args)
{
    // The property is read before anything is emitted, so a read that throws prints no "get" line.
    // The name is echoed as the script wrote it.
    nlohmann::json value = in.session().Get(args.String(0));
    in.Emit({ { "get", args.String(0) }, { "value", value } });
}

void Save(Interpreter& in, const Arguments& args)
{
    // The settings become complete text before the file is touched, so a control that cannot be
    // saved leaves an existing file as it was. That failure counts as Internal, a failed write as
    // Output.
    auto text = container::FormatSettings(in.session().Save());
    if (!text)
        throw CliError(ErrorCode::Internal, "save: " + text.Error());
    if (auto written = container::WriteSettingsFile(args.String(0), text.Value()); !written)
        throw CliError(ErrorCode::Output, "save: " + written.Error());
}

void Load(Interpreter& in, const Arguments& args)
{
    // The file is read and parsed before the session is asked for a new control, so an unreadable
    // file leaves the current control in place.
    auto entries = container::ReadSettingsFile(args.String(0));
    if (!entries)
        throw CliError(ErrorCode::Output, "load: " + entries.Error());
    in.session().Load(entries.Value());
}

// preset save FILE / preset load FILE: the settings with the equalizer.
void PresetCommand(Interpreter& in, const Arguments& args)
{
    // Both branches finish their checks before they act: save formats the whole preset before
    // opening the file, and load reads the whole preset before it reaches the session. An unknown
    // action touches neither the file nor the session.
    const std::string& action = args.String(0);
    if (action == "save") {
        auto text = container::FormatPreset(in.session().SavePreset());
        if (!text)
            throw CliError(ErrorCode::Output, "preset save: " + text.Error());
        if (auto written = container::WriteSettingsFile(args.String(1), text.Value()); !written)
            throw CliError(ErrorCode::Output, "preset save: " + written.Error());
    } else if (action == "load") {
        auto preset = container::ReadPresetFile(args.String(1));
        if (!preset)
            throw CliError(ErrorCode::Output, "preset load: " + preset.Error());
        in.session().LoadPreset(preset.Value());
    } else {
        UsageError("preset", "the action must be save or load, not '" + action + "'");
    }
}

// A script's bag may hold text, which the control converts as it reads it.
void Bag(Interpreter& in, const Arguments& args)
{
    // The label passed here names the source of the text in the parser's messages, so the error is
    // raised below without another prefix. It is a Usage error because the JSON is part of the
    // command itself, whereas load reports a bad file as Output.
    auto entries = container::ParseSettings(args.String(0), "bag: the argument", container::TextValues::Accepted);
    if (!entries)
        throw CliError(ErrorCode::Usage, entries.Error());
    in.session().Load(entries.Value());
}

// The pointer commands post; `pump` says whether to dispatch at once.
void MouseCommand(Interpreter& in, const Arguments& args, bool pump)
{
    // Every argument is converted before the event is posted, so a bad one leaves the queue
    // unchanged. BUTTON defaults to 1 and SHIFT to 0. X and Y are in twips of the control.
    PointerAction action = Action("mouse", args.String(0));
    float x = Coordinate("mouse", "X", args.Number(1));
    float y = Coordinate("mouse", "Y", args.Number(2));
    SHORT button = args.Has(3) ? Short("mouse", "BUTTON", args.Integer(3)) : SHORT(1);
    SHORT shift = args.Has(4) ? Short("mouse", "SHIFT", args.Integer(4)) : SHORT(0);
    in.session().PostPointer(action, x, y, button, shift);
    if (pump)
        in.session().Pump();
}

// Works like MouseCommand, but names the target element itself instead of leaving it to a position
// on the control. BUTTON is required here and there is no SHIFT.
void FireCommand(Interpreter& in, const Arguments& args, bool pump)
{
    SHORT index = Short("fire", "INDEX", args.Integer(1));
    PointerAction action = Action("fire", args.String(2));
    SHORT button = Short("fire", "BUTTON", args.Integer(3));
    float x = Coordinate("fire", "X", args.Number(4));
    float y = Coordinate("fire", "Y", args.Number(5));
    in.session().PostPointerTo(args.String(0), index, action, button, x, y);
    if (pump)
        in.session().Pump();
}

// Handlers have one fixed signature, so this wrapper supplies the pump choice. Its address also
// identifies the mouse command to Queue, as that of Fire does for fire.
void Mouse(Interpreter& in, const Arguments& args)
{
    MouseCommand(in, args, true);
}

void Fire(Interpreter& in, const Arguments& args)
{
    FireCommand(in, args, true);
}

// Splits the text at its first blank or tab. "mouse down 10 20" gives the name "mouse" and the
// rest " down 10 20"; a name alone gives an empty rest, which the argument parser then judges
// against the command's parameters.
void Queue(Interpreter& in, const Arguments& args)
{
    std::string_view text = args.String(0);
    size_t end = text.find_first_of(" \t");
    std::string_view name = text.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
    for (const Command& command : Commands()) {
        if (command.name != name)
            continue;
        // The handler decides which command this is, and the matching table entry supplies the
        // parameter list. A queued command is therefore parsed by the same rules as a direct one
        // and differs only in not being pumped.
        if (command.handler == Mouse)
            return MouseCommand(in, ParseArguments(command, rest), false);
        if (command.handler == Fire)
            return FireCommand(in, ParseArguments(command, rest), false);
    }
    // Reached for unknown names and also for known commands other than mouse and fire, since those
    // fall through the loop.
    UsageError("queue", "queue takes a mouse or fire command, not '" + std::string(name) + "'");
}

// Reads the optional SHIFT at a given position, 0 when absent, for wheel and key, which hold it at
// different places.
SHORT ShiftOf(std::string_view command, const Arguments& args, size_t position)
{
    return args.Has(position) ? Short(command, "SHIFT", args.Integer(position)) : SHORT(0);
}

void Wheel(Interpreter& in, const Arguments& args)
{
    float x = Coordinate("wheel", "X", args.Number(0));
    float y = Coordinate("wheel", "Y", args.Number(1));
    // DELTA stays a double, so parts of a notch survive: 60 is half of the 120 that make one
    // notch. NaN has no direction or size and is refused before anything is posted.
    double delta = args.Number(2);
    if (std::isnan(delta))
        UsageError("wheel", "DELTA must be a number");
    in.session().PostWheel(x, y, delta, ShiftOf("wheel", args, 3));
    in.session().Pump();
}

void Key(Interpreter& in, const Arguments& args)
{
    using vandrel::com::KeyCode;
    // Names are matched exactly, including case. The error message below spells the same names out
    // by hand, so a key added here must be added there too.
    static constexpr std::pair<std::string_view, KeyCode> Keys[] = {
        { "Tab", KeyCode::Tab },
        { "Left", KeyCode::Left },
        { "Right", KeyCode::Right },
        { "Up", KeyCode::Up },
        { "Down", KeyCode::Down },
        { "PageUp", KeyCode::PageUp },
        { "PageDown", KeyCode::PageDown },
        { "Home", KeyCode::Home },
        { "Escape", KeyCode::Escape },
        { "Menu", KeyCode::Menu },
        { "F10", KeyCode::F10 },
    };
    const std::string& name = args.String(0);
    for (const auto& [keyName, code] : Keys) {
        if (keyName == name) {
            // SHIFT is read only once the name has matched, so a line with both wrong reports the
            // name.
            in.session().PostKey(code, ShiftOf("key", args, 1));
            in.session().Pump();
            return;
        }
    }
    UsageError("key", "NAME must be Tab, Left, Right, Up, Down, PageUp, PageDown, Home, Escape, Menu or F10, not '" + name + "'");
}

void Focus(Interpreter& in, const Arguments& args)
{
    const std::string& direction = args.String(0);
    // Both words are checked first, because the comparison in the call below would take any other
    // word for "out".
    if (direction != "in" && direction != "out")
        UsageError("focus", "give in or out, not '" + direction + "'");
    in.session().PostFocus(direction == "in");
    in.session().Pump();
}

void Brackets(Interpreter& in, const Arguments& args)
{
    const std::string& mode = args.String(0);
    // As with focus, an unknown word must be stopped here, or it would count as "off".
    if (mode != "on" && mode != "off")
        UsageError("brackets", "give on or off, not '" + mode + "'");
    in.session().SetPrintBrackets(mode == "on");
}

void Undo(Interpreter& in, const Arguments&)
{
    in.session().Undo();
}

void Redo(Interpreter& in, const Arguments&)
{
    in.session().Redo();
}

void Pump(Interpreter& in, const Arguments&)
{
    in.session().Pump();
}

void Handler(Interpreter& in, const Arguments& args)
{
    Session::Assignments assignments;
    std::string_view text = args.Has(1) ? std::string_view(args.String(1)) : std::string_view();
    // Clearing takes the explicit word "none", so a line that merely lacks its assignments is an
    // error and does not drop the handler.
    if (text.empty())
        UsageError("handler", "give NAME=VALUE assignments, or none to clear the handler");
    if (text != "none") {
        // Words are split at white space, so a value cannot contain any. "A=1 B=true" yields two
        // assignments in that order. The handler is set only after all words have parsed, so one
        // bad word leaves the previous handler in force.
        std::istringstream words { std::string(text) };
        for (std::string word; words >> word;) {
            size_t equals = word.find('=');
            // The first equals sign divides name from value. A word without one, or with an empty
            // name such as "=5", is refused.
            if (equals == std::string::npos || equals == 0)
                UsageError("handler", "expected NAME=VALUE, not '" + word + "'");
            assignments.emplace_back(word.substr(0, equals), Value("handler", word.substr(equals + 1)));
        }
    }
    in.session().SetHandler(args.String(0), assignments);
}

// The equalizer the current control's curve shows.
vandrel::dsp::EqualizerDescription Equalizer(Interpreter& in, std::string_view command)
{
    // Sections and process both take their filter from here, so they describe and apply the same
    // equalizer for the same control state.
    auto description = in.session().Equalizer();
    if (!description)
        throw CliError(ErrorCode::Internal, std::string(command) + ": " + description.Error());
    return description.Value();
}

void Sections(Interpreter& in, const Arguments& args)
{
    const double rate = args.Number(0);
    const auto description = Equalizer(in, "sections");
    // The description is checked against the rate before Design uses it. The rate comes from the
    // command line, so a refusal is a usage error.
    if (auto error = vandrel::dsp::CheckDescription(description, rate))
        UsageError("sections", *error);
    const vandrel::dsp::SectionSet set = vandrel::dsp::Design(description, rate);
    nlohmann::ordered_json sections = nlohmann::ordered_json::array();
    for (size_t k = 0; k < set.sections.size(); ++k) {
        const auto& c = set.sections[k];
        // Inactive sections are left out, so a position in the output is not a section index: with
        // only 0 and 2 active, section 2 is printed second.
        if (set.active[k])
            sections.push_back({ c.b0, c.b1, c.b2, c.a1, c.a2 });
    }
    in.Emit({ { "sections", sections } });
}

// Reads a whole audio file into memory for process and spectrum, and puts the calling command's
// name in front of a failure.
container::AudioData ReadAudio(std::string_view command, const std::string& path)
{
    auto audio = container::ReadAudioFile(path);
    if (!audio)
        throw CliError(ErrorCode::Output, std::string(command) + ": " + audio.Error());
    return std::move(audio.Value());
}

// Nothing is written unless the whole file was read and filtered.
void Process(Interpreter& in, const Arguments& args)
{
    const auto description = Equalizer(in, "process");
    container::AudioData audio = ReadAudio("process", args.String(0));
    // Filters the samples in place, so the same object is then written out. The equalizer was
    // fetched before the input was read, so a control that cannot supply one fails before any file
    // is opened.
    if (auto applied = container::ApplyEqualizer(audio, description); !applied)
        throw CliError(ErrorCode::Output, "process: " + applied.Error());
    if (auto written = container::WriteAudioFile(args.String(1), audio); !written)
        throw CliError(ErrorCode::Output, "process: " + written.Error());
}

void Spectrum(Interpreter& in, const Arguments& args)
{
    const container::AudioData audio = ReadAudio("spectrum", args.String(0));
    // Each point is a brace list of two numbers, which the JSON library makes an array. A list of
    // pairs that start with strings, as in Help, becomes an object instead.
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const auto& point : container::LongTermAverageSpectrum(audio))
        points.push_back({ point.frequency, point.dB });
    in.Emit({ { "spectrum", points } });
}

// Built from the command table, so the listing follows its order and cannot differ from what the
// interpreter accepts.
void Help(Interpreter& in, const Arguments&)
{
    nlohmann::ordered_json commands = nlohmann::ordered_json::array();
    for (const Command& command : Commands())
        commands.push_back({ { "usage", Usage(command) }, { "summary", command.summary } });
    in.Emit({ { "help", commands } });
}

using enum ArgType;

// Each entry holds a name, its parameters in order, a summary and the handler; a third value of
// true marks a parameter as optional. Handlers fetch arguments by position, so reordering
// parameters means changing the handler too. Rest appears only as a last parameter. The array size
// must match the number of entries: too small does not compile, too large leaves blank commands at
// the end.
const std::array<Command, 26> Table { {
    { "new", { { "W", Integer, true }, { "H", Integer, true } }, "create a control through its class factory (replaces and releases any control), sized to W x H twips (default: its design extent, 10380 x 3765)", New },
    { "resize", { { "W", Integer }, { "H", Integer } }, "size the control to W x H twips (SetExtent)", Resize },
    { "state", {}, "print {\"state\": ...}: the control's diagnostic state", State },
    { "png", { { "FILE", String }, { "SCALE", Number, true } }, "draw the control at SCALE (default 1: 15 twips a pixel) into a PNG file", Png },
    { "put", { { "NAME", String }, { "VALUE", String } }, "set a property by name; VALUE a number (as written: VT_I4 or VT_R8), true or false", Put },
    { "putid", { { "DISPID", String }, { "VALUE", String } }, "set a property by DISPID (decimal or 0x hex)", PutId },
    { "get", { { "NAME", String } }, "print {\"get\": NAME, \"value\": V}", Get },
    { "save", { { "FILE", String } }, "save the control's settings (IPersistPropertyBag::Save) as a JSON object of names to values", Save },
    { "load", { { "FILE", String } }, "create a control that loads its settings from a JSON file written by save", Load },
    { "bag", { { "JSON", Rest } }, "create a control that loads its settings from this JSON object", Bag },
    { "preset", { { "ACTION", String }, { "FILE", String } }, "save: write the settings, every band, the edges and the selected band as a preset; load: create a control from a preset (or a settings file), checked whole first", PresetCommand },
    { "mouse", { { "ACTION", String }, { "X", Number }, { "Y", Number }, { "BUTTON", Integer, true }, { "SHIFT", Integer, true } }, "post down|move|up|double (the second press of a double-click) at X Y twips of the control (BUTTON default 1, SHIFT 0), then pump", Mouse },
    { "fire", { { "ARRAY", String }, { "INDEX", Integer }, { "ACTION", String }, { "BUTTON", Integer }, { "X", Number }, { "Y", Number } }, "post down|move|up|double straight to element INDEX of a control array, X Y relative to it, then pump", Fire },
    { "queue", { { "COMMAND", Rest } }, "post a mouse or fire command without pumping", Queue },
    { "pump", {}, "dispatch everything posted", Pump },
    { "wheel", { { "X", Number }, { "Y", Number }, { "DELTA", Number }, { "SHIFT", Integer, true } }, "turn the wheel at X Y twips of the control by DELTA (120 = one notch away from the user; SHIFT 1 for fine steps), then pump", Wheel },
    { "key", { { "NAME", String }, { "SHIFT", Integer, true } }, "press Tab, Left, Right, Up, Down, PageUp, PageDown, Home or Escape (SHIFT 1 with Shift), then pump", Key },
    { "focus", { { "DIRECTION", String } }, "give the control the keyboard focus (in) or take it (out), then pump", Focus },
    { "brackets", { { "MODE", String } }, "on: print the EditBegin and EditEnd events from now on; off (the default): do not", Brackets },
    { "undo", {}, "take back the last edit (drag, wheel notch or key), through the automation interface", Undo },
    { "redo", {}, "take the last undone edit again", Redo },
    { "handler", { { "EVENT", String }, { "ASSIGNMENTS", Rest, true } }, "from now on the host's handler of EVENT assigns NAME=VALUE ... to its arguments; 'none' clears it", Handler },
    { "sections", { { "RATE", Number } }, "print {\"sections\": [[b0, b1, b2, a1, a2], ...]}: the digital sections of the current equalizer at RATE Hz (a0 = 1)", Sections },
    { "process", { { "IN", String }, { "OUT", String } }, "run the audio file IN through the current equalizer at its sample rate and write OUT in the same format", Process },
    { "spectrum", { { "FILE", String } }, "print {\"spectrum\": [[Hz, dB], ...]}: the long-term average spectrum of an audio file (0 dB: a full-scale sine)", Spectrum },
    { "help", {}, "print {\"help\": [...]}: the commands", Help },
} };

}

// Queue and Help stand above the table and reach it through this function. The span refers to a
// constant of static lifetime, so callers may keep it.
std::span<const Command> Commands()
{
    return Table;
}

}
