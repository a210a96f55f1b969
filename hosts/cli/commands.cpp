// The command table of the host command language (script.h) and the
// handlers. Handlers only parse, call the Session and print: no control logic.

#include "hosts/cli/cli_error.h"
#include "hosts/cli/script.h"

#include <array>

namespace vandrel::cli {

namespace {

void New(Interpreter& in, const Arguments&)
{
    in.session().New();
}

void Resize(Interpreter& in, const Arguments& args)
{
    in.session().Resize(args.Number(0), args.Number(1));
}

void State(Interpreter& in, const Arguments&)
{
    in.Emit({ { "state", in.session().State() } });
}

void Png(Interpreter& in, const Arguments& args)
{
    double scale = args.Has(1) ? args.Number(1) : 1.0;
    if (!(scale > 0))
        throw CliError(ErrorCode::Usage, "png: SCALE must be greater than 0");
    in.session().WritePng(args.String(0), scale);
}

void Help(Interpreter& in, const Arguments&)
{
    nlohmann::json commands = nlohmann::json::array();
    for (const Command& command : Commands())
        commands.push_back({ { "usage", Usage(command) }, { "summary", command.summary } });
    in.Emit({ { "help", commands } });
}

const std::array<Command, 5> Table { {
    { "new", {}, "create a control and run its Initialize (replaces any control)", New },
    { "resize", { { "W", ArgType::Number }, { "H", ArgType::Number } }, "size the control to W x H twips and raise its Resize", Resize },
    { "state", {}, "print {\"state\": ...}: state record, child controls, last curve", State },
    { "png", { { "FILE", ArgType::String }, { "SCALE", ArgType::Number, true } }, "render the control at SCALE (default 1: 15 twips a pixel) to a PNG file", Png },
    { "help", {}, "print {\"help\": [...]}: the commands", Help },
} };

}

std::span<const Command> Commands()
{
    return Table;
}

}
