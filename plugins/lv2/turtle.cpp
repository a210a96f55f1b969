/*
 * Turns numbers, strings, variants and whole presets into Turtle text for the bundle generator and
 * the preset converter. PresetStatement builds on the smaller helpers and pairs the port table
 * with an array of values by index. The results rely on the prefixes, so TurtlePrefixes must come
 * first in a file.
 */
#include "plugins/lv2/turtle.h"

#include <charconv>
#include <sstream>

namespace vandrel::lv2 {

const char* const TurtlePrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

std::string TurtleNumber(float value)
{
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    std::string result(text, error == std::errc() ? end : text);
    // Whole numbers come out without a point, so 80 becomes "80" and then "80.0", while 0.7 stays
    // as it is. Text with an exponent, such as 1e+10, is already a Turtle double and gets no
    // suffix.
    if (result.find_first_of(".e") == std::string::npos)
        result += ".0";
    return result;
}

std::string TurtleQuoted(std::string_view text)
{
    std::string result = "\"";
    // Quotes and backslashes get a backslash before them, and a line break becomes \n, since a
    // short Turtle string cannot span lines. Other bytes pass unchanged.
    for (char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        else if (c == '\n') {
            result += "\\n";
            continue;
        }
        result += c;
    }
    return result + "\"";
}

std::string VariantUri(const Variant& variant)
{
    return "<" + std::string(PluginUri) + std::string(variant.uriSuffix) + ">";
}

// The uri must come with its angle brackets, while the label is quoted here. values must be in
// port index order, because each value is written under the symbol at the same index.
std::string PresetStatement(const std::string& uri, const Variant& variant, std::string_view label,
    const std::array<float, ControlPortCount>& values)
{
    std::ostringstream out;
    out << uri << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << VariantUri(variant) << " ;\n\trdfs:label " << TurtleQuoted(label)
        << " ;\n\tlv2:port";
    const auto& ports = ControlPorts();
    for (int index = 0; index < ControlPortCount; ++index) {
        out << (index ? ", [\n" : " [\n") << "\t\tlv2:symbol " << TurtleQuoted(ports[static_cast<size_t>(index)].symbol)
            << " ;\n\t\tpset:value " << TurtleNumber(values[static_cast<size_t>(index)]) << "\n\t]";
    }
    out << " .\n\n";
    return out.str();
}

}
