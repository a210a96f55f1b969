#pragma once

// The steps the wheel, the keys and Escape share: an edit between its
// EditBegin and EditEnd, and storing a band's or a cutoff's values and
// reporting them as the matching drag's move does.

#include "editing/drag_common.h"
#include "state/user_control.h"
#include "view/readout.h"

#include <cstdint>

namespace vandrel {

// Runs an edit between EditBegin and EditEnd; EditEnd comes also when the
// edit raises, so a host's bracket is always closed.
template<typename Edit>
void Bracketed(UserControl1& uc, Integer index, EditKind kind, Edit&& edit)
{
    RaiseEditBegin(uc, index, kind);
    try {
        edit();
    } catch (...) {
        RaiseEditEnd(uc, index, kind);
        throw;
    }
    RaiseEditEnd(uc, index, kind);
}

// Selects the band as a host's EQ_Index put does: its marker and the Q
// marks move at the next redraw.
void SelectBand(UserControl1&, Integer band);
// Steps the band's Q by whole notches (selecting it) and reports it.
void StoreBandQ(UserControl1&, Integer band, int32_t notches, bool fine);
// Stores a band's frequency and gain and reports them as a band drag's move
// does: PEQOUT with copies of the index and the gain, then the redraw.
void StoreBandPoint(UserControl1&, Integer band, Single f, Single g);
// Stores a cutoff and reports it as an edge drag's move does.
void StoreCutoff(UserControl1&, Integer edge, Single cutoff);
void StepCutoff(UserControl1&, Integer edge, int32_t notches, bool fine);

}
