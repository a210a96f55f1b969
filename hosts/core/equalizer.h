#pragma once

// The equalizer a control holds, as one value: every band of its working
// set, both edges and the selection. Read in a way that selects nothing and
// redraws nothing (reading a band through the automation interface would
// select it); written through the automation interface, as a script would.

#include "framework/com/embedding.h"
#include "framework/com/result.h"
#include "vandrel/Model.h"
#include "vandrel/Vandrel.h"

#include <array>
#include <span>

namespace vandrel::container {

// Bands 0 .. 14; the edges 0 low-pass, 1 high-pass.
inline constexpr int BandSlots = model::MaxBands;
inline constexpr int EdgeSlots = model::EdgeCount;

struct BandValues {
    float F = 0, Q = 0, dB = 0;
    vandrel::com::SHORT type = 0;
    // Off: left out of the curve and the filters, its values kept.
    bool on = true;
    friend bool operator==(const BandValues&, const BandValues&) = default;
};

struct EdgeValues {
    // The cutoff and its drag limits, as the automation interface rounds them.
    vandrel::com::SHORT F = 0, minimum = 0, maximum = 0;
    bool on = false;
    // 1: 12 dB per octave, 2: 24 (HLP_Type's codes); KeepSlope in a write.
    vandrel::com::SHORT slope = 1;
    friend bool operator==(const EdgeValues&, const EdgeValues&) = default;
};

struct EqualizerValues {
    vandrel::com::SHORT bandCount = 0, selectedBand = 0;
    std::array<BandValues, BandSlots> bands;
    std::array<EdgeValues, EdgeSlots> edges;
    friend bool operator==(const EqualizerValues&, const EqualizerValues&) = default;
};

// The values of a state the control reported; fails for an edge outside
// 16 bits.
vandrel::com::Result<EqualizerValues> EqualizerValuesFrom(const vandrel::EqualizerState&);

// Through the control's IEqualizerState; whether each band is on through its
// IEqualizerModel where it has one (else every band reads as on).
vandrel::com::Result<EqualizerValues> ReadEqualizer(vandrel::com::IUnknown& control);

// `bands` as bands `first`, `first` + 1, ..., each selected for its puts,
// then the selection `selected`. The control selects at most its band
// count: bands beyond it are reached by raising the count once for the puts
// and putting it back. A band's switch is put (EQ_Enabled) only where it
// differs from the control's. The first failing status, after trying every
// put.
vandrel::com::HRESULT WriteBands(vandrel::_UserControl1&, std::span<const BandValues> bands, vandrel::com::SHORT first,
    vandrel::com::SHORT selected);

// Edge `index`: its drag limits, cutoff and switch; the slope, which
// HLP_Type sets for both edges at once, unless it is KeepSlope.
inline constexpr vandrel::com::SHORT KeepSlope = 0;
vandrel::com::HRESULT WriteEdge(vandrel::_UserControl1&, int index, const EdgeValues&);

}
