#include "plugins/lv2/ports.h"

namespace vandrel::lv2 {

namespace {

// The control's own defaults and ranges, read from its member list, so that
// the plugin and the graph that edits it agree.
struct MemberRange {
    float minimum, maximum, defaultValue;
};

#define VANDREL_MEMBER_RANGE(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices) \
    constexpr MemberRange Name##Range { static_cast<float>(Minimum), static_cast<float>(Maximum), static_cast<float>(Default) };
VANDREL_PROPERTIES(VANDREL_MEMBER_RANGE)
#undef VANDREL_MEMBER_RANGE

#define VANDREL_MEMBER_CHOICES(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, ChoiceNames) \
    constexpr std::string_view Name##Choices = ChoiceNames;
VANDREL_PROPERTIES(VANDREL_MEMBER_CHOICES)
#undef VANDREL_MEMBER_CHOICES

constexpr std::string_view Slopes =
    "12 dB/oct Butterworth|12 dB/oct Bessel|12 dB/oct Linkwitz-Riley|"
    "24 dB/oct Butterworth|24 dB/oct Bessel|24 dB/oct Linkwitz-Riley|"
    "48 dB/oct Butterworth|48 dB/oct Bessel|48 dB/oct Linkwitz-Riley";

std::array<ControlPort, ControlPortCount> MakePorts()
{
    std::array<ControlPort, ControlPortCount> ports;
    ports[Enabled] = { "enabled", "Enabled", PortKind::Toggle, Unit::None, 0, 1, 1, false, {} };
    ports[OutputGain] = { "output_gain", "Output gain", PortKind::Continuous, Unit::Decibel, -24, 24, 0, false, {} };
    ports[ActiveBands] = { "bands", "Number of bands", PortKind::Integer, Unit::None, 0, static_cast<float>(BandCount),
        EQ_NumberRange.defaultValue, false, {} };

    // Edge 0 is the low-pass filter, edge 1 the high-pass filter, as in the control.
    const char* edgeSymbols[] = { "lp", "hp" };
    const char* edgeNames[] = { "Low-pass", "High-pass" };
    const MemberRange edgeCutoffs[] = { LP_FRange, HP_FRange };
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        const std::string symbol = edgeSymbols[e];
        const std::string name = edgeNames[e];
        const MemberRange& cutoff = edgeCutoffs[e];
        ports[static_cast<size_t>(EdgePort(e, EdgeField::On))] = { symbol + "_on", name + " on", PortKind::Toggle, Unit::None, 0, 1, 0, false, {} };
        ports[static_cast<size_t>(EdgePort(e, EdgeField::Cutoff))] = { symbol + "_cutoff", name + " cutoff", PortKind::Continuous, Unit::Hertz,
            cutoff.minimum, cutoff.maximum, cutoff.defaultValue, true, {} };
        ports[static_cast<size_t>(EdgePort(e, EdgeField::Slope))] = { symbol + "_slope", name + " slope", PortKind::Enumeration, Unit::None,
            0, static_cast<float>(EdgeAlignmentCount - 1), 0, false, Slopes };
    }

    for (int b = 0; b < BandCount; ++b) {
        const std::string symbol = "band" + std::to_string(b + 1);
        const std::string name = "Band " + std::to_string(b + 1);
        // A new control's bands lie at 100, 200, ... Hz.
        const float frequency = static_cast<float>((b + 1) * 100);
        ports[static_cast<size_t>(BandPort(b, BandField::On))] = { symbol + "_on", name + " on", PortKind::Toggle, Unit::None, 0, 1, 1, false, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Frequency))] = { symbol + "_freq", name + " frequency", PortKind::Continuous,
            Unit::Hertz, EQ_FRange.minimum, EQ_FRange.maximum, frequency, true, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Q))] = { symbol + "_q", name + " Q", PortKind::Continuous, Unit::None,
            EQ_QRange.minimum, EQ_QRange.maximum, EQ_QRange.defaultValue, true, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Gain))] = { symbol + "_gain", name + " gain", PortKind::Continuous, Unit::Decibel,
            EQ_dBRange.minimum, EQ_dBRange.maximum, EQ_dBRange.defaultValue, false, {} };
        ports[static_cast<size_t>(BandPort(b, BandField::Type))] = { symbol + "_type", name + " type", PortKind::Enumeration, Unit::None,
            EQ_TypeRange.minimum, EQ_TypeRange.maximum, EQ_TypeRange.defaultValue, false, EQ_TypeChoices };
    }
    return ports;
}

}

const std::array<ControlPort, ControlPortCount>& ControlPorts()
{
    static const std::array<ControlPort, ControlPortCount> ports = MakePorts();
    return ports;
}

std::string_view SlopeChoices()
{
    return Slopes;
}

}
