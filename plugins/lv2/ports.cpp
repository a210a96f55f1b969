/*
 * Builds the table that gives each control port its symbol, name, kind, unit, range, default and
 * choices. MakePorts draws on the control's model for many of the limits and defaults, and runs
 * once, on the first call of ControlPorts, which returns the same table from then on. The choice
 * lists come from globals here, so that first call has to come after they are initialised.
 */
#include "plugins/lv2/ports.h"

namespace vandrel::lv2 {

namespace {

// A value of the model as a port's float.
constexpr float Float(double value) { return static_cast<float>(value); }

// The defaults of a new control, read from its member list, so that the
// plugin and the graph that edits it agree.
#define VANDREL_MEMBER_DEFAULT(Name, Dispid, Type, Persisted, Value, ...) constexpr float Name##Default = static_cast<float>(Value);
// Each member of the list becomes a constant, so EQ_Q gives the EQ_QDefault that MakePorts uses. A
// default that cannot be cast to float in a constant expression does not compile.
VANDREL_PROPERTIES(VANDREL_MEMBER_DEFAULT)
#undef VANDREL_MEMBER_DEFAULT

// "12 dB/oct Butterworth|...": the slope codes in code order.
std::string SlopeNames()
{
    std::string names;
    for (const model::SlopeCode& code : model::SlopeCodes) {
        // A name's place in the list stands for its code, so the separator goes between names and
        // not at the ends.
        if (!names.empty())
            names += '|';
        names += std::to_string(code.dBPerOctave) + " dB/oct " + std::string(model::NameOf(code.family));
    }
    return names;
}

const std::string Slopes = SlopeNames();
// Reads up to the first zero character and copies nothing, so it views the model's own array.
const std::string_view BandTypes(model::BandTypeChoices.data());

std::array<ControlPort, ControlPortCount> MakePorts()
{
    std::array<ControlPort, ControlPortCount> ports;
    // Entries are placed by index, so the order of these assignments is free, but no port may be
    // left out.
    ports[Enabled] = { "enabled", "Enabled", PortKind::Toggle, Unit::None, 0, 1, 1, false, {} };
    ports[OutputGain] = { "output_gain", "Output gain", PortKind::Continuous, Unit::Decibel, -24, 24, 0, false, {} };
    ports[ActiveBands] = { "bands", "Number of bands", PortKind::Integer, Unit::None, 0, static_cast<float>(BandCount), EQ_NumberDefault,
        false, {} };

    // Edge 0 is the low-pass filter, edge 1 the high-pass filter, as in the control.
    const char* edgeSymbols[] = { "lp", "hp" };
    const char* edgeNames[] = { "Low-pass", "High-pass" };
    const float cutoffDefaults[] = { LP_FDefault, HP_FDefault };
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        const std::string symbol = edgeSymbols[e];
        const std::string name = edgeNames[e];
        ports[static_cast<size_t>(EdgePort(e, EdgeField::On))] = { symbol + "_on", name + " on", PortKind::Toggle, Unit::None, 0, 1, 0, false, {} };
        ports[static_cast<size_t>(EdgePort(e, EdgeField::Cutoff))] = { symbol + "_cutoff", name + " cutoff", PortKind::Continuous, Unit::Hertz,
            Float(model::MinimumFrequency), Float(model::MaximumFrequency), cutoffDefaults[e], true, {} };
        // Codes run from 0, so the largest is the count less one.
        ports[static_cast<size_t>(EdgePort(e, EdgeField::Slope))] = { symbol + "_slope", name + " slope", PortKind::Enumeration, Unit::None,
            0, static_cast<float>(EdgeAlignmentCount - 1), 0, false, Slopes };
    }

    for (int b = 0; b < BandCount; ++b) {
        // Symbols count from 1 while the index counts from 0: band 0 has "band1_freq" with a
        // default of 100 Hz. LV2 identifies ports by their symbols, so renaming one breaks the
        // match with saved state.
        const std::string symbol = "band" + std::to_string(b + 1);
        const std::string name = "Band " + std::to_string(b + 1);
        // A new control's bands lie at 100, 200, ... Hz.
        const float frequency = static_cast<float>((b + 1) * 100);
        ports[static_cast<size_t>(BandPort(b, BandField::On))] = { symbol + "_on", name + " on", PortKind::Toggle, Unit::None, 0, 1, 1, false, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Frequency))] = { symbol + "_freq", name + " frequency", PortKind::Continuous,
            Unit::Hertz, Float(model::MinimumFrequency), Float(model::MaximumFrequency), frequency, true, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Q))] = { symbol + "_q", name + " Q", PortKind::Continuous, Unit::None,
            Float(model::MinimumQ), Float(model::MaximumQ), EQ_QDefault, true, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Gain))] = { symbol + "_gain", name + " gain", PortKind::Continuous, Unit::Decibel,
            Float(model::GraphBottomdB), Float(model::GraphTopdB), EQ_dBDefault, false, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Type))] = { symbol + "_type", name + " type", PortKind::Enumeration, Unit::None,
            0, static_cast<float>(model::BandTypeCount - 1), EQ_TypeDefault, false, BandTypes };
    }
    return ports;
}

}

const std::array<ControlPort, ControlPortCount>& ControlPorts()
{
    static const std::array<ControlPort, ControlPortCount> ports = MakePorts();
    return ports;
}

// The view points into Slopes and is valid as long as that global lives.
std::string_view SlopeChoices()
{
    return Slopes;
}

}
