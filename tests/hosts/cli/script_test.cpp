// The command language in-process: parsing, the table, the error lines.

#include "hosts/cli/script.h"
#include "framework/error.h"
#include "hosts/cli/cli_error.h"
#include "hosts/cli/values.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace vandrel::cli;
using nlohmann::json;

namespace {

// Runs the whole script in a session of its own, so no control or setting carries over from one
// call to the next. Each printed line must be a JSON value by itself: json::parse throws on
// anything else, and the escaping exception fails the test. Commands that print nothing add no
// element, so an index into the result counts printed lines, not script lines.
std::vector<json> RunScript(const std::string& script)
{
    Session session;
    std::ostringstream out;
    Interpreter interpreter(session, out);
    std::istringstream in(script);
    interpreter.Run(in);
    std::vector<json> lines;
    std::istringstream printed(out.str());
    for (std::string line; std::getline(printed, line);)
        lines.push_back(json::parse(line));
    return lines;
}

// Throws when the name is absent, so a command dropped from the table fails the test instead of
// handing back a bad reference.
const Command& Find(std::string_view name)
{
    for (const Command& command : Commands()) {
        if (command.name == name)
            return command;
    }
    throw std::runtime_error("no command");
}

// The handler is null: such a command serves only to give ParseArguments its specs and must not be
// run.
Command Fake(std::vector<ArgSpec> args)
{
    return Command { "fake", std::move(args), "", nullptr };
}

}

TEST(Script, TableHasUniqueNamesAndHandlers)
{
    std::set<std::string_view> names;
    for (const Command& command : Commands()) {
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        EXPECT_NE(command.handler, nullptr);
        EXPECT_FALSE(command.summary.empty());
    }
    // A subset check: further commands may join the table without a change here, but none of these
    // may leave it.
    for (const char* name : { "new", "resize", "state", "png", "put", "putid", "get", "save", "load", "bag", "mouse", "fire",
             "queue", "pump", "handler", "help" })
        EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(Usage(Find("png")), "png FILE [SCALE]");
}

TEST(Script, ArgumentParsing)
{
    // Covers a tab between arguments, blanks at both ends and escaped quotes inside a quoted
    // string. Three of the four arguments are given, so Count is 3 and the optional one is
    // reported as not there.
    Command command = Fake({ { "N", ArgType::Number }, { "I", ArgType::Integer }, { "S", ArgType::String }, { "OPT", ArgType::Number, true } });
    Arguments args = ParseArguments(command, "  1.5e3\t-7  \"a \\\"b\\\" c.png\"  ");
    ASSERT_EQ(args.Count(), 3u);
    EXPECT_EQ(args.Number(0), 1500);
    EXPECT_EQ(args.Integer(1), -7);
    EXPECT_EQ(args.String(2), "a \"b\" c.png");
    EXPECT_FALSE(args.Has(3));
    // A leading plus is accepted for both number types, and a string without blanks needs no
    // quotes. The 4 fills the optional argument.
    EXPECT_EQ(ParseArguments(command, "+2 +3 x 4").Number(3), 4);

    // Only CliError is caught, so another exception type escapes and fails the test. The expected
    // text need only occur somewhere in the message.
    auto usageError = [&](std::string_view text, std::string_view expected) {
        try {
            ParseArguments(command, text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const CliError& error) {
            EXPECT_EQ(error.code(), 1000);
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    };
    usageError("", "missing N");
    usageError("1 2", "missing S");
    usageError("x 2 s", "N must be a finite number, not 'x'");
    usageError("nan 2 s", "N must be a finite number");
    // 1e999 is beyond the largest double, about 1.8e308, and is refused in the same words as nan.
    usageError("1e999 2 s", "N must be a finite number");
    usageError("1 2.5 s", "I must be a whole number");
    usageError("1 2 s 3 extra", "unexpected 'extra'");
    usageError("1 2 \"unterminated", "unterminated string");
    usageError("1 2 \"a\"b", "expected a blank");
    usageError("1 2 \"bad \\q escape\"", "bad string literal");

    // A Rest argument takes the remainder of the line unparsed: inner blanks and quotes stay,
    // blanks around it go.
    Command rest = Fake({ { "NAME", ArgType::String }, { "JSON", ArgType::Rest } });
    Arguments restArgs = ParseArguments(rest, " bag  {\"a\": [1, 2]}  ");
    EXPECT_EQ(restArgs.String(0), "bag");
    EXPECT_EQ(restArgs.String(1), "{\"a\": [1, 2]}");
}

TEST(Script, AnArgumentWithANulIsRefused)
{
    Command command = Fake({ { "S", ArgType::String }, { "REST", ArgType::Rest, true } });
    // The NUL arrives in three ways: as a JSON escape that appears only once the literal is
    // decoded, raw in a bare word, and raw in a Rest argument. The raw ones need the string
    // constructor with a length, since the one without would stop at the NUL.
    for (std::string text : { std::string("\"EQ_Number\\u0000x\""), std::string("EQ_Number\0x", 11), std::string("ok {\"a\0\": 1}", 13) }) {
        try {
            ParseArguments(command, text);
            ADD_FAILURE() << "no error for " << json(text).dump();
        } catch (const CliError& error) {
            EXPECT_EQ(error.code(), 1000);
            EXPECT_NE(std::string(error.what()).find("contains a NUL character"), std::string::npos) << error.what();
        }
    }
}

TEST(Script, ALineLongerThanAMebibyteIsRefusedAndTheScriptGoesOn)
{
    // The padding alone is as long as the limit, so the line exceeds it. It sits inside the
    // braces, where JSON allows blanks, which leaves the length as the only ground for refusal.
    std::string longBag = "bag {\"EQ_Number\": 9" + std::string(Interpreter::MaxLineBytes, ' ') + "}";
    std::string atLimit = "bag {\"EQ_Number\": 7}";
    // Pads to exactly the limit, newline not counted: a line of MaxLineBytes is still accepted.
    atLimit.resize(Interpreter::MaxLineBytes, ' ');
    std::vector<json> lines = RunScript(longBag + "\nget EQ_Number\n" + atLimit + "\nget EQ_Number\n" + longBag);
    ASSERT_EQ(lines.size(), 5u) << json(lines).dump();
    EXPECT_EQ(lines[0], json::parse(R"({"error": "the line is longer than 1048576 bytes", "code": 1000, "line": 1})"));
    EXPECT_EQ(lines[1]["code"], 1001) << "the long bag made no control";
    EXPECT_EQ(lines[2], json::parse(R"({"changed": "Number_BackColor"})"));
    EXPECT_EQ(lines[3]["value"], 7);
    EXPECT_EQ(lines[4]["line"], 5) << "a last line without a newline";
}

TEST(Script, ErrorLinesCarryTheLineNumber)
{
    std::vector<json> lines = RunScript("\n# comment\n   \nresize 1 2\nnew\r\nnope\n  state  \n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], json::parse(R"({"error": "no control: run 'new' first", "code": 1001, "line": 4})"));
    EXPECT_EQ(lines[1]["line"], 6);
    EXPECT_EQ(lines[1]["code"], 1000);
    EXPECT_TRUE(lines[2].contains("state"));
}

TEST(Script, PngBeforeNewAndBadScale)
{
    // The missing control is reported with 1001. Once there is one, scales of 0 and -1 are usage
    // errors.
    std::vector<json> lines = RunScript("png x.png\nnew\npng x.png 0\npng x.png -1\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["code"], 1001);
    EXPECT_EQ(lines[1]["code"], 1000);
    EXPECT_EQ(lines[2]["code"], 1000);
}

TEST(Script, NewReplacesTheControl)
{
    std::vector<json> lines = RunScript("new\nresize 3000 2000\nnew\nstate\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["state"]["controls"]["UserControl"]["Width"], 10380.0);
}

TEST(Script, NewLaysTheControlOutForItsSize)
{
    // The layout a new control makes only when it is sized.
    auto layout = [](const std::string& script) {
        // The script passed in must end with a newline, or state would be joined to its last
        // command.
        std::vector<json> lines = RunScript(script + "state\n");
        EXPECT_EQ(lines.size(), 1u) << script;
        const json& state = lines.back()["state"];
        return json { state["X_Scale"], state["Y_Scale"], state["controls"]["UserControl"] };
    };
    // Without arguments, new takes 10380 by 3765, so resizing to that size changes nothing in the
    // compared state.
    EXPECT_EQ(layout("new\n"), layout("new\nresize 10380 3765\n"));
    EXPECT_EQ(layout("new 6000 3000\n"), layout("new\nresize 6000 3000\n"));
    EXPECT_NE(layout("new 6000 3000\n"), layout("new\n"));

    // A refused size creates nothing: the old control stays.
    std::vector<json> lines = RunScript("new 6000 3000\nnew 5\nnew -1 100\nstate\n");
    // The first new succeeds silently. The errors come from a width without a height and from a
    // negative width.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["code"], 1000);
    EXPECT_EQ(lines[1]["code"], 1000);
    EXPECT_EQ(lines[2]["state"]["controls"]["UserControl"]["Width"], 6000.0);
}

TEST(Script, ResizeRejectsSizesNoContainerGives)
{
    // 1e39 is finite as a double but past the largest float, about 3.4e38. Both refusals leave the
    // width at its default.
    std::vector<json> lines = RunScript("new\nresize -1 100\nresize 1e39 100\nstate\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["code"], 1000);
    EXPECT_EQ(lines[1]["code"], 1000);
    EXPECT_EQ(lines[2]["state"]["controls"]["UserControl"]["Width"], 10380.0);
}

TEST(Script, Help)
{
    std::vector<json> lines = RunScript("help\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["help"].size(), Commands().size());
}

TEST(Script, RuntimeErrorsKeepTheirNumbers)
{
    // A table passed to the interpreter replaces the standard one, so the handlers can throw
    // directly and no control is needed.
    const Command table[] = {
        { "overflow", {}, "raises", [](Interpreter&, const Arguments&) { vandrel::framework::Raise(vandrel::framework::ErrorNumber::Overflow); } },
        { "subscript", {}, "raises", [](Interpreter&, const Arguments&) { vandrel::framework::Raise(vandrel::framework::ErrorNumber::SubscriptOutOfRange, "Subscript out of range"); } },
        { "internal", {}, "throws", [](Interpreter&, const Arguments&) { throw std::logic_error("broken"); } },
        { "ok", {}, "prints", [](Interpreter& in, const Arguments&) { in.Emit({ { "ok", in.LineNumber() } }); } },
    };
    Session session;
    std::ostringstream out;
    Interpreter interpreter(session, out, table);
    std::istringstream in("overflow\nsubscript\n\ninternal\nok\nstate\n");
    // Run returns the number of failed lines: overflow, subscript, internal and the unknown state
    // make 4, while ok is not counted.
    EXPECT_EQ(interpreter.Run(in), 4);
    std::istringstream printed(out.str());
    std::vector<json> lines;
    for (std::string line; std::getline(printed, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 5u);
    // Errors from Raise keep their own numbers, 6 and 9, and one raised without a text gets a
    // standard one. Another standard exception is reported as 1003 with its what() text.
    EXPECT_EQ(lines[0], json::parse(R"({"error": "Overflow", "code": 6, "line": 1})"));
    EXPECT_EQ(lines[1], json::parse(R"({"error": "Subscript out of range", "code": 9, "line": 2})"));
    EXPECT_EQ(lines[2], json::parse(R"({"error": "broken", "code": 1003, "line": 4})"));
    EXPECT_EQ(lines[3], json::parse(R"({"ok": 5})"));
    EXPECT_EQ(lines[4]["code"], 1000);  // not in this table
}

TEST(Script, ValuesAsWritten)
{
    using namespace vandrel::com;
    struct Case {
        const char* text;
        VARTYPE type;
        double value;
    } cases[] = {
        { "true", VT_BOOL, -1 },
        { "false", VT_BOOL, 0 },
        { "-1", VT_I4, -1 },
        { "+12", VT_I4, 12 },
        { "2147483647", VT_I4, 2147483647 },
        { "2147483648", VT_R8, 2147483648.0 },
        { "-2147483649", VT_R8, -2147483649.0 },
        { "0x00FF00", VT_I4, 65280 },
        { "0x80000005", VT_R8, 2147483653.0 },
        { "1.5", VT_R8, 1.5 },
        { "1e3", VT_R8, 1000 },
        { "-0.25", VT_R8, -0.25 },
    };
    for (const Case& c : cases) {
        // Whole numbers that fit a signed 32-bit integer become VT_I4 and larger ones VT_R8.
        // Hexadecimal follows its magnitude: 0x80000005 is 2147483653, past 2147483647, so it
        // becomes a double and not a negative integer.
        auto value = vandrel::cli::ParseValue(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->vt, c.type) << c.text;
        // Converting to VT_R8 lets one field serve for the three types. A true VT_BOOL is stored
        // as -1, hence the -1 expected for it.
        Variant asDouble;
        ASSERT_EQ(VariantChangeType(&asDouble, &*value, 0, VT_R8), S_OK) << c.text;
        EXPECT_EQ(asDouble.dblVal, c.value) << c.text;
    }
    // Keywords are case-sensitive and the whole text must be used up, so True and 1.5x fail. The
    // last entry is 2 to the power 64, one more than 64 bits hold.
    for (const char* bad : { "", "x", "True", "1e999", "nan", "inf", "0x", "0xZZ", "1.5x", "--1", "0x10000000000000000" })
        EXPECT_FALSE(vandrel::cli::ParseValue(bad)) << bad;

    EXPECT_EQ(vandrel::cli::ParseDispid("0x68030018"), 0x68030018);
    EXPECT_EQ(vandrel::cli::ParseDispid("-3"), -3);
    // Unlike ParseValue, ParseDispid reads hexadecimal as a 32-bit pattern: 0xFFFFFFFD is
    // 4294967293, and less 4294967296 that gives -3. Decimal text must fit the signed range, and
    // names are not looked up.
    EXPECT_EQ(vandrel::cli::ParseDispid("0xFFFFFFFD"), -3);
    for (const char* bad : { "2147483648", "0x100000000", "1.0", "EQ_Number" })
        EXPECT_FALSE(vandrel::cli::ParseDispid(bad)) << bad;
}

TEST(Script, PointerAndValueArgumentsAreCheckedBeforeTheControlIsCalled)
{
    // After new, which prints nothing, each of the ten commands must print exactly one line.
    std::vector<json> lines = RunScript(
        "new\n"
        "mouse sideways 1 1\n"
        "mouse down 1 1 40000\n"
        "mouse move 1e39 1\n"
        "fire LabelPEQ 0 click 1 0 0\n"
        "fire LabelPEQ 70000 down 1 0 0\n"
        "queue state\n"
        "queue\n"
        "put EQ_Number many\n"
        "putid EQ_Number 1\n"
        "handler PEQOUT =1\n");
    ASSERT_EQ(lines.size(), 10u);
    // Code 1000 marks a usage error. A refusal by the control itself would carry the control's own
    // number instead.
    for (const json& line : lines)
        EXPECT_EQ(line["code"], 1000) << line;
}
