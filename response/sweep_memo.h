#pragma once

#include "state/sweep_memo.h"

#include <span>

namespace vandrel {

// One section the sweep sums: a band (its Band_Type) or an edge section.
struct SweepSection {
    enum class Kind {
        Band,
        LowPass,
        HighPass
    };
    Kind kind;
    Single f0, Q, A;
    Integer type;

    Single Response(Single F) const;
};

// Brings the memo up to date for `sections` (bands first, then edge
// sections, in slot order) at the steps and `centres`: recomputes the
// sections whose parameters changed, and the centres the last sweep did not
// have. False when a formula raised: the memo is then emptied, and the
// caller sweeps in full, which raises the fault where it belongs.
bool RefreshMemo(SweepMemo&, std::span<const SweepSection> bands, std::span<const SweepSection> edgeSections,
    std::span<const Single> centres);

}
