#include "response/edge_alignments.h"

#include "response/section_responses.h"

#include <array>

namespace vandrel {

namespace {

// Section Qs of the nine alignments: 12, 24 and 48 dB an octave, each as
// Butterworth, Bessel-type and Linkwitz-Riley. 0 marks an absent section.
constexpr std::array<std::array<Single, SectionsPerEdge>, 9> Alignments { {
    { 0.707f, 0, 0, 0 },
    { 0.577f, 0, 0, 0 },
    { 0.5f, 0, 0, 0 },
    { 1.306f, 0.5412f, 0, 0 },
    { 0.577f, 0.577f, 0, 0 },
    { 0.707f, 0.707f, 0, 0 },
    { 2.536f, 0.9f, 0.601f, 0.51f },
    { 0.577f, 0.577f, 0.577f, 0.577f },
    { 0.5412f, 1.306f, 0.5412f, 1.306f },
} };

}

void LoadSectionQ(ControlState& s, Integer e, Integer code)
{
    if (code < 0 || code > 8)
        return;
    const auto& row = Alignments[static_cast<size_t>(code)];
    for (int section = 0; section < SectionsPerEdge; ++section)
        s.Section_Q(e, section) = row[static_cast<size_t>(section)];
}

Single EdgeResponse(const ControlState& s, Single f)
{
    Single total = 0;
    for (int section = 0; section < SectionsPerEdge; ++section) {
        if (s.Edge_On(s.Set_Index, 0) == -1 && s.Section_Q(0, section) != 0)
            total = framework::ToSingle(static_cast<double>(total) + LowPassdB(f, s.Edge_F(s.Set_Index, 0), s.Section_Q(0, section)));
        if (s.Edge_On(s.Set_Index, 1) == -1 && s.Section_Q(1, section) != 0)
            total = framework::ToSingle(static_cast<double>(total) + HighPassdB(f, s.Edge_F(s.Set_Index, 1), s.Section_Q(1, section)));
    }
    return total;
}

}
