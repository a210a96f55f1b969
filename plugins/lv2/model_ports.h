#pragma once

// The editor's one mapping between the plugin's control ports and the
// control's typed model: what the ports say about bands and edges goes into
// a ModelEqualizer, and a ModelEqualizer's bands and edges come out as port
// values. The ports the graph does not show (bypass, output gain, a band's
// switch) are left alone both ways.

#include "plugins/lv2/ports.h"
#include "vandrel/Vandrel.h"

#include <array>

namespace vandrel::lv2 {

using PortValues = std::array<float, ControlPortCount>;

// `current` with the bands, the band count and the edges the ports give;
// the drag limits stay the control's and the selection is kept within the
// new count.
ModelEqualizer ModelFromPorts(const PortValues& values, ModelEqualizer current);

// `values` with the ports the graph edits (count, every band's frequency,
// Q, gain and type, each edge's switch, cutoff and slope) set from the
// model, each brought into its port's range.
PortValues PortsFromModel(const ModelEqualizer& model, PortValues values);

// Whether the graph edits port i.
bool EditedByGraph(int index);

}
