#pragma once

// The plugin's control ports: one table from which the plugin's port indices
// and the bundle's Turtle description are made. Audio ports follow the
// control ports: mono has one input and one output, stereo two of each.

#include "vandrel/Dsp.h"
#include "vandrel/EdgeAlignments.h"
#include "vandrel/Members.h"
#include "vandrel/Model.h"

#include <array>
#include <string>
#include <string_view>

namespace vandrel::lv2 {

enum class PortKind {
    Toggle,       // 0 or 1
    Integer,      // whole numbers in the range
    Enumeration,  // whole numbers named by choices
    Continuous,
};

enum class Unit {
    None,
    Hertz,
    Decibel,
};

struct ControlPort {
    std::string symbol;
    std::string name;
    PortKind kind = PortKind::Continuous;
    Unit unit = Unit::None;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    bool logarithmic = false;
    std::string_view choices;  // Enumeration: the names of minimum, minimum + 1, ... separated by '|'
};

// The equalizer the plugin offers: as many bands as the control edits.
constexpr int BandCount = model::MaxBands;
static_assert(BandCount <= dsp::MaxBands);

// What a band port is within its group of five, and what an edge port is
// within its group of three.
enum class BandField {
    On,
    Frequency,
    Q,
    Gain,
    Type,
    Count
};
enum class EdgeField {
    On,
    Cutoff,
    Slope,
    Count
};
constexpr int BandFields = static_cast<int>(BandField::Count);
constexpr int EdgeFields = static_cast<int>(EdgeField::Count);

// Port indices: the global ports, the low-pass and high-pass edges (the
// control's edge order), then the bands.
// Enabled is the host's bypass switch (lv2:enabled): 0 passes the input through.
enum GlobalPort {
    Enabled,
    OutputGain,
    ActiveBands,
    GlobalPorts
};
constexpr int FirstEdgePort = GlobalPorts;
constexpr int FirstBandPort = FirstEdgePort + dsp::EdgeCount * EdgeFields;
constexpr int ControlPortCount = FirstBandPort + BandCount * BandFields;

constexpr int EdgePort(int edge, EdgeField field) { return FirstEdgePort + edge * EdgeFields + static_cast<int>(field); }
constexpr int BandPort(int band, BandField field) { return FirstBandPort + band * BandFields + static_cast<int>(field); }

// The control ports in index order.
const std::array<ControlPort, ControlPortCount>& ControlPorts();

// The slope codes' names for the enumeration, in code order.
std::string_view SlopeChoices();

struct Variant {
    std::string_view uriSuffix;  // after the plugin's base URI
    std::string_view name;
    int channels;
};
constexpr std::string_view PluginUri = "urn:vandrel:eq";
constexpr std::array<Variant, 2> Variants { { { ":mono", "Vandrel EQ (mono)", 1 }, { ":stereo", "Vandrel EQ (stereo)", 2 } } };

}
