#pragma once

#include "state/state.h"

#include <array>
#include <cstddef>

namespace vandrel {

// Writes the section Qs of alignment `code` (0..8) for edge e; any other code
// leaves the edge's sections as they were. An edge other than 0 or 1 is the
// subscript error.
void LoadSectionQ(ControlState&, Integer e, Integer code);

// The summed dB of the active low-pass and high-pass sections at f.
Single EdgeResponse(const ControlState&, Single f);

// The active sections as read from the tables, in the order they are summed:
// low-pass section 0, high-pass section 0, low-pass section 1, ... The sweep
// reads them once, since the tables cannot change while it runs.
struct ActiveEdgeSections {
    struct Section {
        bool lowPass;
        Single fc, Q;
    };
    std::array<Section, Edges * SectionsPerEdge> sections;
    size_t count = 0;
};

ActiveEdgeSections ReadActiveSections(const ControlState&);
// The active sections as ReadActiveSections would read them after
// LoadSectionQ of both edges with their Edge_Type, without loading them.
ActiveEdgeSections ActiveSectionsOnceLoaded(const ControlState&);
Single EdgeResponse(const ActiveEdgeSections&, Single f);

}
