/*
 * Turns raw port values into the description the filters are designed from. DescribeEqualizer
 * reads each value through PortValue, so its casts to int start from a rounded number within the
 * port's range.
 */
#include "plugins/lv2/equalizer_ports.h"

#include <algorithm>
#include <cmath>

namespace vandrel::lv2 {

float PortValue(int index, float value)
{
    const ControlPort& port = ControlPorts()[static_cast<size_t>(index)];
    // Tested before the clamp, which would let a NaN through because comparisons with it are
    // false.
    if (std::isnan(value))
        return port.defaultValue;
    value = std::clamp(value, port.minimum, port.maximum);
    if (port.kind == PortKind::Toggle)
        return value >= 0.5f ? 1.0f : 0.0f;
    // Rounds to the nearest whole number, so 2.6 becomes 3 where the range clamped to above allows
    // it.
    if (port.kind != PortKind::Continuous)
        return std::nearbyint(value);
    return value;
}

dsp::EqualizerDescription DescribeEqualizer(const std::array<float, ControlPortCount>& values)
{
    auto value = [&](int index) { return PortValue(index, values[static_cast<size_t>(index)]); };
    dsp::EqualizerDescription description;
    // Each band keeps its own slot in the filters, a band that is off being
    // a flat one, so that switching it keeps the others' filter state.
    description.bandCount = static_cast<int>(value(ActiveBands));
    // Only the bands in use are filled in; a count of 0 leaves just the edges.
    for (int b = 0; b < description.bandCount; ++b) {
        const bool on = value(BandPort(b, BandField::On)) != 0;
        dsp::Band& band = description.bands[static_cast<size_t>(b)];
        band.frequency = value(BandPort(b, BandField::Frequency));
        band.q = value(BandPort(b, BandField::Q));
        band.gainDb = value(BandPort(b, BandField::Gain));
        band.enabled = on;
        band.type = static_cast<dsp::BandType>(static_cast<int>(value(BandPort(b, BandField::Type))));
    }
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        dsp::Edge& edge = description.edges[static_cast<size_t>(e)];
        edge.enabled = value(EdgePort(e, EdgeField::On)) != 0;
        edge.cutoff = value(EdgePort(e, EdgeField::Cutoff));
        edge.slopeCode = static_cast<int>(value(EdgePort(e, EdgeField::Slope)));
    }
    return description;
}

}
