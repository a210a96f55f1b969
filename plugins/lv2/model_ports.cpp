/*
 * Carries the graph's part of the port values into the control's model and back. ModelFromPorts
 * and PortsFromModel each take the target's present contents by value and overwrite only what they
 * map, so the rest passes through. EditedByGraph has to name the same ports that PortsFromModel
 * sets.
 */
#include "plugins/lv2/model_ports.h"

#include "plugins/lv2/equalizer_ports.h"

#include <algorithm>

namespace vandrel::lv2 {

namespace {

// The loops below index the model's arrays by the ports' counts, so the two must be equal.
static_assert(BandCount == ModelEqualizer::Bands && dsp::EdgeCount == ModelEqualizer::Edges);

// The port's value as the control's 16-bit code; PortValue has brought it
// into the port's range and rounded it.
com::SHORT Code(const PortValues& values, int index)
{
    return static_cast<com::SHORT>(PortValue(index, values[static_cast<size_t>(index)]));
}

}

ModelEqualizer ModelFromPorts(const PortValues& values, ModelEqualizer current)
{
    auto value = [&](int index) { return PortValue(index, values[static_cast<size_t>(index)]); };
    current.bandCount = Code(values, ActiveBands);
    // Bands beyond the count are filled too, so they already hold the ports' values when the count
    // grows.
    for (int b = 0; b < BandCount; ++b) {
        ModelBand& band = current.bands[b];
        band.F = value(BandPort(b, BandField::Frequency));
        band.Q = value(BandPort(b, BandField::Q));
        band.dB = value(BandPort(b, BandField::Gain));
        band.type = Code(values, BandPort(b, BandField::Type));
    }
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        ModelEdge& edge = current.edges[e];
        edge.on = value(EdgePort(e, EdgeField::On)) != 0 ? -1 : 0;
        edge.F = value(EdgePort(e, EdgeField::Cutoff));
        edge.slopeCode = Code(values, EdgePort(e, EdgeField::Slope));
        // A cutoff outside the drag limits widens them, as the control refuses
        // limits that do not hold its cutoff.
        edge.minimum = std::min(edge.minimum, edge.F);
        // With limits of 50 to 1000, a cutoff of 30 gives 30 to 1000.
        edge.maximum = std::max(edge.maximum, edge.F);
    }
    const auto lastSelectable = static_cast<com::SHORT>(std::min<int>(current.bandCount, ModelEqualizer::Bands - 1));
    // The count is at least 0 after PortValue, so the bounds of this clamp are in order.
    current.selectedBand = std::clamp<com::SHORT>(current.selectedBand, 0, lastSelectable);
    return current;
}

PortValues PortsFromModel(const ModelEqualizer& model, PortValues values)
{
    auto set = [&](int index, float value) { values[static_cast<size_t>(index)] = PortValue(index, value); };
    set(ActiveBands, model.bandCount);
    for (int b = 0; b < BandCount; ++b) {
        const ModelBand& band = model.bands[b];
        set(BandPort(b, BandField::Frequency), band.F);
        set(BandPort(b, BandField::Q), band.Q);
        set(BandPort(b, BandField::Gain), band.dB);
        set(BandPort(b, BandField::Type), band.type);
    }
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        const ModelEdge& edge = model.edges[e];
        set(EdgePort(e, EdgeField::On), edge.on != 0 ? 1.0f : 0.0f);
        set(EdgePort(e, EdgeField::Cutoff), edge.F);
        set(EdgePort(e, EdgeField::Slope), edge.slopeCode);
    }
    return values;
}

bool EditedByGraph(int index)
{
    if (index == ActiveBands)
        return true;
    if (index >= FirstEdgePort && index < FirstBandPort)
        return true;
    // Each band takes BandFields ports in a row, so the remainder tells the field; a band's switch
    // is the one left out.
    return index >= FirstBandPort && index < ControlPortCount && (index - FirstBandPort) % BandFields != static_cast<int>(BandField::On);
}

}
