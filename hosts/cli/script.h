#pragma once

// The host command language of `vandrel run`: one command a line, blank
// lines and lines starting with '#' skipped, one JSON object printed a line
// for each output.
//
// A line is a command name and its arguments, separated by blanks. An
// argument is a bare word (no blanks) or a JSON string literal in double
// quotes ("a file.png", escapes as in JSON); an argument of kind Rest takes
// the remainder of the line as it is (for JSON values). An argument that
// holds a NUL character (raw, or "\u0000" in a string) is refused: the
// control and the system would read it only up to the NUL.
//
// Outputs: a query prints one object named by what it shows ({"state": ...});
// actions print nothing when they succeed. What the control raises while a
// command runs prints as it happens: events ({"event": "PEQOUT", ...}),
// property changes ({"changed": "EQ_Number"}) and pointer shapes
// ({"pointer": 5}). A failing command prints
//   {"error": "<message>", "code": <number>, "line": <line number>}
// and the script goes on with the next line; so does a run-time error raised
// inside one of the control's input handlers, with the line of the command
// that pumped the input. Codes: the control's run-time error numbers as
// raised (5 invalid call, 6 overflow, 9 subscript, 11 division by zero,
// 340/360 control arrays, 380 invalid property value); the host's own
// (cli_error.h): 1000 usage, 1001 no control yet, 1002 output or input (a
// file, a render, the registry, the control library), 1003 internal; and any
// other failing status of a call into the control as its unsigned 32-bit
// value (2147614730 = 0x8002000A, DISP_E_OVERFLOW), named in the message.
//
// To add a command: write a handler and add a row to the table in
// commands.cpp: name, argument specs, summary, handler.

#include "hosts/cli/session.h"

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel::cli {

enum class ArgType {
    Number,   // a finite decimal number
    Integer,  // a whole decimal number (64-bit)
    String,   // a bare word or a JSON string literal
    Rest,     // the rest of the line, trimmed, as it is
};

struct ArgSpec {
    std::string_view name;
    ArgType type;
    bool optional = false;
};

class Arguments {
public:
    using Value = std::variant<double, int64_t, std::string>;

    size_t Count() const { return m_values.size(); }
    bool Has(size_t i) const { return i < m_values.size(); }
    double Number(size_t i) const;
    int64_t Integer(size_t i) const;
    const std::string& String(size_t i) const;

    void Add(Value value) { m_values.push_back(std::move(value)); }

private:
    std::vector<Value> m_values;
};

class Interpreter;

struct Command {
    std::string_view name;
    std::vector<ArgSpec> args;
    std::string_view summary;
    void (*handler)(Interpreter&, const Arguments&);
};

// The command table (commands.cpp).
std::span<const Command> Commands();

// "name ARG [OPTIONAL] ..." for messages and help.
std::string Usage(const Command&);

// Parses the arguments of a command from the text after its name; raises a
// usage CliError naming the command and the argument.
Arguments ParseArguments(const Command&, std::string_view text);

class Interpreter final : private SessionListener {
public:
    // A line holds at most what a settings file may (1 MiB), so a `bag` line
    // holds any settings; a longer line is skipped, unread, with an error.
    static constexpr size_t MaxLineBytes = container::MaxSettingsFileBytes;

    // `commands` is the table to run (the language's own by default).
    Interpreter(Session&, std::ostream& out, std::span<const Command> commands = Commands());
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // Runs a script; returns the number of commands that failed.
    int Run(std::istream&);
    // Runs one line (numbered from 1 in the script); false when it failed.
    bool RunLine(std::string_view line, int lineNumber);

    Session& session() { return m_session; }
    // Prints one output line.
    void Emit(const nlohmann::ordered_json&);
    int LineNumber() const { return m_line; }

private:
    void EmitError(const std::string& message, int64_t code);
    void OnOutput(const nlohmann::ordered_json& output) override { Emit(output); }
    void OnHandlerError(int64_t number, const std::string& description) override { EmitError(description, number); }

    Session& m_session;
    std::ostream& m_out;
    std::span<const Command> m_commands;
    int m_line = 0;
};

}
