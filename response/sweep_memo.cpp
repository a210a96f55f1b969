/*
 * Keeps the dB values of each summed filter section between sweeps and recomputes only what a
 * changed parameter or band centre makes stale. RefreshMemo maps the new centres onto the last
 * sweep's list, refreshes one slot per section, and records the new list only once all slots have
 * succeeded. The rule it keeps is that a valid slot holds values for exactly the centres listed in
 * the memo.
 */
#include "response/sweep_memo.h"

#include "framework/error.h"
#include "response/section_responses.h"
#include "response/sweep.h"

#include <cstring>

namespace vandrel {

namespace {

using Key = std::array<uint32_t, 4>;

// The bits of a float (std::bit_cast, which not every library has yet).
uint32_t Bits(Single value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Band types are 16-bit codes; the edge kinds lie above them.
Key KeyOf(const SweepSection& section)
{
    // The cast keeps a negative type within 16 bits: -1 becomes 0xFFFF, while a low-pass section
    // gets 0x10001. A is in the key for edges too, although their formulas ignore it, so a changed
    // A costs a recompute.
    uint32_t kind = section.kind == SweepSection::Kind::Band ? static_cast<uint16_t>(section.type)
                                                             : 0x10000u + static_cast<uint32_t>(section.kind);
    return { Bits(section.f0), Bits(section.Q), Bits(section.A), kind };
}

bool SameFrequency(Single a, Single b) { return Bits(a) == Bits(b); }

void Refresh(SweepMemo::Section& slot, const SweepSection& section, std::span<const Single> centres,
    std::span<const int> oldCentre)
{
    Key key = KeyOf(section);
    if (slot.valid && slot.key == key) {
        // Only the centres are new; the kept ones move to their new places.
        std::array<Single, Bands> kept;
        // The values go through a separate array because old and new places overlap: if two
        // centres swap, writing in place would overwrite one before it is read.
        for (size_t j = 0; j < centres.size(); ++j) {
            kept[j] = oldCentre[j] >= 0 ? slot.values[SweepSteps + static_cast<size_t>(oldCentre[j])]
                                        : section.Response(centres[j]);
        }
        std::copy(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(centres.size()),
            slot.values.begin() + SweepSteps);
        return;
    }
    // Response can raise halfway through, so the slot stays invalid until its values and key are
    // complete.
    slot.valid = false;
    const auto& steps = StepFrequencies();
    for (size_t n = 1; n <= SweepSteps; ++n)
        slot.values[n - 1] = section.Response(steps[n]);
    for (size_t j = 0; j < centres.size(); ++j)
        slot.values[SweepSteps + j] = section.Response(centres[j]);
    slot.key = key;
    slot.valid = true;
}

}

Single SweepSection::Response(Single F) const
{
    switch (kind) {
    case Kind::Band:
        return BandResponse(F, f0, Q, A, type);
    case Kind::LowPass:
        return LowPassdB(F, f0, Q);
    case Kind::HighPass:
        return HighPassdB(F, f0, Q);
    }
    return 0;
}

bool RefreshMemo(SweepMemo& memo, std::span<const SweepSection> bands, std::span<const SweepSection> edgeSections,
    std::span<const Single> centres)
{
    // Checked before anything is written, so an oversized list leaves the memo as it was.
    if (bands.size() > Bands || edgeSections.size() > SweepMemo::Slots - Bands || centres.size() > Bands)
        return false;

    // Where each centre of this sweep was in the last one's list, if it was.
    std::array<int, Bands> oldCentre;
    // With last centres 100 and 1000 and new ones 1000 and 250, oldCentre becomes 1 and -1.
    for (size_t j = 0; j < centres.size(); ++j) {
        oldCentre[j] = -1;
        for (size_t k = 0; k < memo.centreCount; ++k) {
            if (SameFrequency(centres[j], memo.centres[k])) {
                oldCentre[j] = static_cast<int>(k);
                break;
            }
        }
    }
    std::span<const int> oldCentres(oldCentre.data(), centres.size());

    try {
        // A slot without a section is invalidated, since its centre values would belong to an
        // older list if the section came back.
        for (size_t b = 0; b < Bands; ++b) {
            if (b < bands.size())
                Refresh(memo.sections[b], bands[b], centres, oldCentres);
            else
                memo.sections[b].valid = false;
        }
        for (size_t i = 0; i < SweepMemo::Slots - Bands; ++i) {
            if (i < edgeSections.size())
                Refresh(memo.sections[Bands + i], edgeSections[i], centres, oldCentres);
            else
                memo.sections[Bands + i].valid = false;
        }
    } catch (const framework::RuntimeError&) {
        // Some slots hold centres of this sweep and some of the last.
        for (auto& slot : memo.sections)
            slot.valid = false;
        memo.centreCount = 0;
        return false;
    }
    std::copy(centres.begin(), centres.end(), memo.centres.begin());
    memo.centreCount = centres.size();
    return true;
}

}
