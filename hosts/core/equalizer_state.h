#pragma once

// The equalizer the curve shows, as the audio filters take it: read from the
// control's typed model (IEqualizerModel) in this one place, so every
// container hears what the curve draws.

#include "framework/com/result.h"
#include "vandrel/Dsp.h"
#include "vandrel/Vandrel.h"

namespace vandrel::container {

// Band types as the curve reads them (0 peaking, 1 high shelf, any other
// code low shelf); an edge is on when its flag is -1, as the curve reads it;
// a band that is off, and every band and edge while bypassed, is off.
// An edge code outside the nine alignments keeps the sections the curve
// last loaded, so the alignment whose section Qs those are is taken. The
// values are not checked here: dsp::CheckDescription does that.
vandrel::com::Result<dsp::EqualizerDescription> EqualizerFromModel(const vandrel::EqualizerModel& model);

// Through the control's IEqualizerModel.
vandrel::com::Result<dsp::EqualizerDescription> ReadEqualizerDescription(vandrel::com::IUnknown& control);

}
