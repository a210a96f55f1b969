/*
 * Turns script text into command calls and prints what comes of them as JSON lines. Run reads
 * length-limited lines and gives each to RunLine, which looks up the first word in the command
 * table, has ParseArguments cut and convert the rest by that command's specs, and calls the
 * handler with the interpreter itself. Failures travel as exceptions up to RunLine, which prints
 * them with the current line number and lets the script go on. The interpreter is also the
 * session's listener for its whole life, so what the control raises is printed through the same
 * Emit as the results of commands.
 */
#include "hosts/cli/script.h"

#include "framework/error.h"
#include "framework/text.h"
#include "hosts/cli/cli_error.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>

namespace vandrel::cli {

namespace {

using vandrel::framework::ContainsNul;

// Compares with fixed ASCII characters: std::isspace depends on the locale and is undefined for
// negative char values, which the bytes of UTF-8 text can be.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Only narrows the view: the result points into the caller's text, and text made of blanks alone
// comes back empty.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void UsageError(const Command& command, const std::string& message)
{
    throw CliError(ErrorCode::Usage, std::string(command.name) + ": " + message + " (usage: " + Usage(command) + ")");
}

// The next word or quoted string of `text`, which starts at a non-blank.
std::string TakeToken(const Command& command, const ArgSpec& spec, std::string_view& text)
{
    // The text must not be empty, as front() would then be undefined; ParseArguments sees to that.
    // A quote inside a bare word is an ordinary character.
    if (text.front() != '"') {
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        std::string token(text.substr(0, end));
        text.remove_prefix(end);
        return token;
    }
    // A backslash is skipped together with the character after it, so an escaped quote does not
    // close the string: for "a\"b" end goes 1, 2, 4, 5 and stops at the closing quote.
    size_t end = 1;
    while (end < text.size() && text[end] != '"')
        end += text[end] == '\\' ? 2 : 1;
    // A backslash as the last character carries end one past the size, hence >= and not ==.
    if (end >= text.size())
        UsageError(command, "unterminated string for " + std::string(spec.name));
    std::string_view literal = text.substr(0, end + 1);
    text.remove_prefix(end + 1);
    if (!text.empty() && !IsBlank(text.front()))
        UsageError(command, "expected a blank after the string for " + std::string(spec.name));
    try {
        // The parser gets the quotes too. It decodes the escapes and refuses what the scan let
        // through, such as an unknown escape or a raw tab.
        return nlohmann::json::parse(literal).get<std::string>();
    } catch (const nlohmann::json::exception&) {
        UsageError(command, "bad string literal for " + std::string(spec.name));
    }
}

Arguments::Value Convert(const Command& command, const ArgSpec& spec, std::string token)
{
    const char* first = token.data();
    const char* last = token.data() + token.size();
    switch (spec.type) {
    case ArgType::Number: {
        double value = 0;
        // std::from_chars takes a leading minus but no plus. The token itself stays whole for the
        // message.
        if (!token.empty() && *first == '+')
            ++first;
        auto result = std::from_chars(first, last, value);
        // Comparing ptr with last refuses trailing text, as in 12x; isfinite refuses inf and nan,
        // which from_chars accepts.
        if (token.empty() || result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
            UsageError(command, std::string(spec.name) + " must be a finite number, not '" + token + "'");
        return value;
    }
    case ArgType::Integer: {
        int64_t value = 0;
        if (!token.empty() && *first == '+')
            ++first;
        auto result = std::from_chars(first, last, value);
        if (token.empty() || result.ec != std::errc() || result.ptr != last)
            UsageError(command, std::string(spec.name) + " must be a whole number, not '" + token + "'");
        return value;
    }
    case ArgType::String:
    case ArgType::Rest:
        break;
    }
    return token;
}

// The next line of `in` without its newline, like std::getline, but with
// at most `limit` bytes kept: the rest of a longer line is read and
// dropped. False at the end.
bool ReadLine(std::istream& in, std::string& line, size_t limit)
{
    line.clear();
    // Reading straight from the buffer bypasses the stream's own bookkeeping, so the state bits
    // are set by hand here.
    std::streambuf* buffer = in.rdbuf();
    if (!buffer || !in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    bool any = false;
    for (int c = buffer->sbumpc();; c = buffer->sbumpc()) {
        if (c == std::char_traits<char>::eof()) {
            // A last line without a newline still counts: "a\nb" gives two lines, and only the
            // call after them fails.
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        any = true;
        if (c == '\n')
            return true;
        // Bytes past the limit are still consumed, so the next call starts at the next line.
        if (line.size() < limit)
            line.push_back(static_cast<char>(c));
    }
}

}

// Throws when the argument is absent or holds another type; nothing is converted, so an Integer
// argument cannot be read as a Number. Handlers test Has first for an optional argument.
double Arguments::Number(size_t i) const
{
    return std::get<double>(m_values.at(i));
}

int64_t Arguments::Integer(size_t i) const
{
    return std::get<int64_t>(m_values.at(i));
}

const std::string& Arguments::String(size_t i) const
{
    return std::get<std::string>(m_values.at(i));
}

std::string Usage(const Command& command)
{
    std::string usage(command.name);
    for (const ArgSpec& spec : command.args) {
        usage += ' ';
        usage += spec.optional ? "[" : "";
        usage += spec.name;
        usage += spec.optional ? "]" : "";
    }
    return usage;
}

Arguments ParseArguments(const Command& command, std::string_view text)
{
    Arguments arguments;
    for (const ArgSpec& spec : command.args) {
        text = Trim(text);
        if (text.empty()) {
            // The first missing optional argument ends the parse, so optional specs belong after
            // the required ones.
            if (spec.optional)
                return arguments;
            UsageError(command, "missing " + std::string(spec.name));
        }
        // The control and the system read names and paths only up to a NUL.
        if (spec.type == ArgType::Rest) {
            if (ContainsNul(text))
                UsageError(command, std::string(spec.name) + " contains a NUL character");
            arguments.Add(std::string(text));
            return arguments;
        }
        std::string token = TakeToken(command, spec, text);
        // Checked after decoding, so that an escaped NUL is found as well as a raw one.
        if (ContainsNul(token))
            UsageError(command, std::string(spec.name) + " contains a NUL character");
        arguments.Add(Convert(command, spec, std::move(token)));
    }
    text = Trim(text);
    if (!text.empty())
        UsageError(command, "unexpected '" + std::string(text) + "'");
    return arguments;
}

Interpreter::Interpreter(Session& session, std::ostream& out, std::span<const Command> commands)
    : m_session(session)
    , m_out(out)
    , m_commands(commands)
{
    m_session.SetListener(this);
}

Interpreter::~Interpreter()
{
    // The session outlives this object and must not call a listener that is gone.
    m_session.SetListener(nullptr);
}

void Interpreter::Emit(const nlohmann::ordered_json& output)
{
    // Invalid UTF-8 in a caption must not stop the script: replace it.
    m_out << output.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    // Flushed so that a program reading through a pipe gets each object at once.
    m_out.flush();
}

void Interpreter::EmitError(const std::string& message, int64_t code)
{
    Emit({ { "error", message }, { "code", code }, { "line", m_line } });
}

bool Interpreter::RunLine(std::string_view line, int lineNumber)
{
    // Set before anything can fail, since EmitError reads it, also for errors the control raises
    // during the command.
    m_line = lineNumber;
    if (line.size() > MaxLineBytes) {
        EmitError("the line is longer than " + std::to_string(MaxLineBytes) + " bytes", static_cast<int>(ErrorCode::Usage));
        return false;
    }
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#')
        return true;
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    std::string_view name = text.substr(0, end);
    try {
        const Command* command = nullptr;
        for (const Command& candidate : m_commands) {
            if (candidate.name == name) {
                command = &candidate;
                break;
            }
        }
        if (!command)
            throw CliError(ErrorCode::Usage, "unknown command '" + std::string(name) + "' (try 'help')");
        // For a bare command name end equals the size, and substr then gives an empty view.
        Arguments arguments = ParseArguments(*command, text.substr(end));
        command->handler(*this, arguments);
        return true;
    } catch (const vandrel::framework::RuntimeError& error) {
        EmitError(error.what(), error.code());
    } catch (const CliError& error) {
        EmitError(error.what(), error.code());
    } catch (const std::exception& error) {
        // Also takes the exceptions of the Arguments accessors, so a handler that misreads its
        // arguments does not stop the script.
        EmitError(error.what(), static_cast<int>(ErrorCode::Internal));
    }
    return false;
}

// Blank and comment lines are numbered too, so the numbers match the script's text. Errors
// reported through OnHandlerError are printed but not counted as failed commands.
int Interpreter::Run(std::istream& in)
{
    int failed = 0;
    int number = 0;
    std::string line;
    // Of a line too long only the first bytes are kept: enough to refuse it.
    while (ReadLine(in, line, MaxLineBytes + 1)) {
        ++number;
        if (!RunLine(line, number))
            ++failed;
    }
    return failed;
}

}
