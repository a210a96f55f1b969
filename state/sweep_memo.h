#pragma once

#include "state/state.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vandrel {

// What the last sweep computed, so that a redraw recomputes only what
// changed: each summed section's dB at the fixed sweep frequencies and at the
// band centres that sweep inserted, keyed by the exact bits of the
// parameters that gave them. response/sweep_memo.* fills it; a section's
// values are a pure function of its key and the frequency, so a matching key
// stands for the values themselves.
struct SweepMemo {
    // The bands in slots 0..15, the active edge sections after them in the
    // order the sweep sums them.
    static constexpr size_t Slots = Bands + Edges * SectionsPerEdge;
    static constexpr size_t Points = SweepSteps + Bands;

    struct Section {
        std::array<uint32_t, 4> key {};
        bool valid = false;
        // Steps 1..254 at 0..253; the centre frequencies at SweepSteps + j.
        std::array<Single, Points> values {};
    };
    std::array<Section, Slots> sections;
    std::array<Single, Bands> centres {};
    size_t centreCount = 0;

    // Off, every redraw is a full sweep: the reference the memo is checked
    // against.
    bool enabled = true;
};

}
