// Writes the bundle's Turtle files from the port table and the factory
// presets: vandrel-lv2-ttl DIRECTORY BINARY-NAME [UI-BINARY-NAME]
//   manifest.ttl      the plugins, their editor and the presets of the bundle
//   vandrel-eq.ttl    each variant's ports
//   presets.ttl       the factory presets

#include "plugins/lv2/ports.h"
#include "plugins/lv2/presets.h"
#include "plugins/lv2/turtle.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace vandrel::lv2;

const char* const Prefixes = TurtlePrefixes;

std::string Number(float value)
{
    return TurtleNumber(value);
}

std::string Quoted(std::string_view text)
{
    return TurtleQuoted(text);
}

// Gives each pair of preset and variant its own URI, such as <urn:vandrel:eq:preset:low-cut:mono>.
// Manifest and Presets both use it, because a host matches the manifest's entry to the full
// statement by URI.
std::string PresetUri(const FactoryPreset& preset, const Variant& variant)
{
    return "<" + std::string(PluginUri) + ":preset:" + std::string(preset.symbol) + std::string(variant.uriSuffix) + ">";
}

// Writes the inside of one port's bracketed node; the caller writes the brackets. Each optional
// property starts with the ';' that closes the one before it, which is why the maximum is written
// without one.
void WriteControlPort(std::ostream& out, int index, const ControlPort& port)
{
    out << "\t\ta lv2:InputPort, lv2:ControlPort ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << Quoted(port.symbol) << " ;\n"
        << "\t\tlv2:name " << Quoted(port.name) << " ;\n"
        << "\t\tlv2:default " << Number(port.defaultValue) << " ;\n"
        << "\t\tlv2:minimum " << Number(port.minimum) << " ;\n"
        << "\t\tlv2:maximum " << Number(port.maximum);
    // The designation lets a host find the bypass switch by its role instead of by its symbol.
    if (index == Enabled)
        out << " ;\n\t\tlv2:designation lv2:enabled";
    switch (port.unit) {
    case Unit::Hertz:
        out << " ;\n\t\tunits:unit units:hz";
        break;
    case Unit::Decibel:
        out << " ;\n\t\tunits:unit units:db";
        break;
    case Unit::None:
        break;
    }
    if (port.logarithmic)
        out << " ;\n\t\tlv2:portProperty pprops:logarithmic";
    switch (port.kind) {
    case PortKind::Toggle:
        out << " ;\n\t\tlv2:portProperty lv2:toggled";
        break;
    case PortKind::Integer:
        out << " ;\n\t\tlv2:portProperty lv2:integer";
        break;
    case PortKind::Enumeration: {
        out << " ;\n\t\tlv2:portProperty lv2:integer, lv2:enumeration";
        std::string_view choices = port.choices;
        // Numbers the names upward from the minimum until the text runs out; the maximum is not
        // consulted. With minimum 0 and "A|B", the first pass writes A as 0 and leaves "B", the
        // second finds no bar, writes B as 1 and leaves nothing. Empty choices write no scale
        // point.
        for (int value = static_cast<int>(port.minimum); !choices.empty(); ++value) {
            const size_t bar = choices.find('|');
            out << " ;\n\t\tlv2:scalePoint [ rdfs:label " << Quoted(choices.substr(0, bar)) << " ; rdf:value " << value << " ]";
            choices = bar == std::string_view::npos ? std::string_view() : choices.substr(bar + 1);
        }
        break;
    }
    case PortKind::Continuous:
        break;
    }
    // Ends the last property whichever one it was; Turtle allows a ';' before the closing bracket.
    out << " ;\n";
}

// Mono ports get the symbols in and out, stereo ports in_l, out_l, in_r and out_r. The channel
// must be 0 or 1, as it indexes Sides. Hosts store connections and values by symbol, so changing
// one breaks saved sessions.
void WriteAudioPort(std::ostream& out, int index, bool input, int channel, int channels)
{
    static const char* const Sides[] = { "left", "right" };
    const std::string direction = input ? "in" : "out";
    const std::string symbol = channels == 1 ? direction : direction + "_" + (channel == 0 ? "l" : "r");
    const std::string name = std::string(input ? "In" : "Out") + (channels == 1 ? "" : std::string(" ") + Sides[channel]);
    out << "\t\ta lv2:AudioPort, " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "\t\tlv2:index " << index << " ;\n"
        << "\t\tlv2:symbol " << Quoted(symbol) << " ;\n"
        << "\t\tlv2:name " << Quoted(name) << " ;\n";
}

// Describes each variant in full, with the control ports in table order and then the audio ports.
// The position in the table is the port's index, so the order here has to match the indices the
// plugin uses.
std::string Plugins()
{
    std::ostringstream out;
    out << Prefixes;
    for (const Variant& variant : Variants) {
        out << VariantUri(variant) << "\n"
            << "\ta lv2:Plugin, lv2:EQPlugin ;\n"
            << "\tdoap:name " << Quoted(variant.name) << " ;\n"
            << "\tlv2:requiredFeature work:schedule ;\n"
            << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
            << "\tlv2:extensionData work:interface ;\n"
            << "\tlv2:port";
        const auto& ports = ControlPorts();
        for (int index = 0; index < ControlPortCount; ++index) {
            out << (index ? ", [\n" : " [\n");
            WriteControlPort(out, index, ports[static_cast<size_t>(index)]);
            out << "\t]";
        }
        // Audio ports alternate input and output per channel: with N control ports, stereo gets
        // left in N, left out N + 1, right in N + 2 and right out N + 3.
        int index = ControlPortCount;
        for (int channel = 0; channel < variant.channels; ++channel) {
            out << ", [\n";
            WriteAudioPort(out, index++, true, channel, variant.channels);
            out << "\t], [\n";
            WriteAudioPort(out, index++, false, channel, variant.channels);
            out << "\t]";
        }
        out << " .\n\n";
    }
    return out.str();
}

// Must equal the URI in the UI's descriptor, apart from the angle brackets, or the host cannot
// find the editor in its binary.
constexpr const char* UiUri = "<urn:vandrel:eq:ui>";

// The editor: an X11 UI inside the host's window where it gives one, else a
// window of its own (the show interface); either way driven by idle calls.
std::string Ui(const std::string& binary)
{
    std::ostringstream out;
    out << UiUri << "\n\ta ui:X11UI ;\n\tui:binary <" << binary << "> ;\n"
        << "\tlv2:optionalFeature ui:parent, ui:resize, ui:touch, ui:idleInterface, opts:options ;\n"
        << "\tlv2:extensionData ui:idleInterface, ui:showInterface, ui:resize ;\n"
        << "\topts:supportedOption ui:scaleFactor .\n\n";
    return out.str();
}

// Builds the file a host reads first: it names the binaries and points to the other two files for
// the details. An empty uiBinary leaves out both the editor's statement and the variants' ui:ui
// links, so the bundle never refers to an editor it lacks.
std::string Manifest(const std::string& binary, const std::string& uiBinary)
{
    std::ostringstream out;
    out << Prefixes;
    if (!uiBinary.empty())
        out << Ui(uiBinary);
    for (const Variant& variant : Variants) {
        out << VariantUri(variant) << "\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary << "> ;\n";
        if (!uiBinary.empty())
            out << "\tui:ui " << UiUri << " ;\n";
        out << "\trdfs:seeAlso <vandrel-eq.ttl> .\n\n";
        for (const FactoryPreset& preset : FactoryPresets())
            out << PresetUri(preset, variant) << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << VariantUri(variant)
                << " ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }
    return out.str();
}

// Writes the full statement for each preset that Manifest lists, in the same order of variants and
// presets.
std::string Presets()
{
    std::ostringstream out;
    out << Prefixes;
    const auto& ports = ControlPorts();
    for (const Variant& variant : Variants) {
        for (const FactoryPreset& preset : FactoryPresets()) {
            // Every control port, so a preset replaces the whole equalizer.
            std::array<float, ControlPortCount> values {};
            for (int index = 0; index < ControlPortCount; ++index)
                values[static_cast<size_t>(index)] = ports[static_cast<size_t>(index)].defaultValue;
            // The preset's pairs go over the defaults, so this loop must come second. Ports are
            // used as indices unchecked and must lie below ControlPortCount; of two pairs for one
            // port the later wins.
            for (const auto& [port, set] : preset.values)
                values[static_cast<size_t>(port)] = set;
            out << PresetStatement(PresetUri(preset, variant), variant, preset.label, values);
        }
    }
    return out.str();
}

// Replaces the file and reports failure on stderr.
bool Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a late write error is seen by the check below. A failed open
    // leaves the stream in the failed state too, so one check covers both.
    file.close();
    if (!file) {
        std::cerr << "vandrel-lv2-ttl: cannot write " << path << "\n";
        return false;
    }
    return true;
}

}

// Exits with 2 for wrong usage, 1 when a file could not be written and 0 on success.
int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: vandrel-lv2-ttl DIRECTORY BINARY-NAME [UI-BINARY-NAME]\n";
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    const std::string uiBinary = argc == 4 ? argv[3] : "";
    // Stops at the first failure, leaving the files already written in place. The two later names
    // must match the rdfs:seeAlso links in Manifest.
    const bool written = Write(directory / "manifest.ttl", Manifest(argv[2], uiBinary)) && Write(directory / "vandrel-eq.ttl", Plugins())
        && Write(directory / "presets.ttl", Presets());
    return written ? 0 : 1;
}
