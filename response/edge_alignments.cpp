/*
 * Works out which filter sections of the two edges are in effect and sums their response in dB.
 * Each alignment code selects a row of section Qs, which LoadSectionQ copies into the state. The
 * response is computed from a list of active sections, taken either from the Qs now in the state
 * or from those the edge types would load.
 */
#include "response/edge_alignments.h"

#include "response/section_responses.h"

#include "vandrel/EdgeAlignments.h"

#include <array>

namespace vandrel {

static_assert(SectionsPerEdge == EdgeAlignmentSections);

// An unknown code leaves the edge's present Qs as they are.
void LoadSectionQ(ControlState& s, Integer e, Integer code)
{
    if (code < 0 || code >= EdgeAlignmentCount)
        return;
    const auto& row = EdgeAlignmentQ[static_cast<size_t>(code)];
    for (int section = 0; section < SectionsPerEdge; ++section)
        s.Section_Q(e, section) = row[static_cast<size_t>(section)];
}

namespace {

using SectionQs = std::array<std::array<Single, SectionsPerEdge>, Edges>;

SectionQs CurrentSectionQs(const ControlState& s)
{
    SectionQs q;
    for (int e = 0; e < Edges; ++e) {
        for (int section = 0; section < SectionsPerEdge; ++section)
            q[static_cast<size_t>(e)][static_cast<size_t>(section)] = s.Section_Q(e, section);
    }
    return q;
}

// Bypass gives an empty list, hence a response of 0 dB.
ActiveEdgeSections ActiveSections(const ControlState& s, const SectionQs& q)
{
    ActiveEdgeSections active;
    if (s.Bypass != 0)
        return active;
    for (size_t section = 0; section < SectionsPerEdge; ++section) {
        // A switch counts as on only at -1, and a Q of 0 marks a section the alignment does not
        // use.
        if (s.Edge_On(s.Set_Index, 0) == -1 && q[0][section] != 0)
            active.sections[active.count++] = { true, s.Edge_F(s.Set_Index, 0), q[0][section] };
        if (s.Edge_On(s.Set_Index, 1) == -1 && q[1][section] != 0)
            active.sections[active.count++] = { false, s.Edge_F(s.Set_Index, 1), q[1][section] };
    }
    return active;
}

}

ActiveEdgeSections ReadActiveSections(const ControlState& s)
{
    return ActiveSections(s, CurrentSectionQs(s));
}

// Answers as if LoadSectionQ had already run for both edges of the current set, but changes only a
// local copy of the Qs. An edge with an unknown code keeps its present Qs, just as loading would.
ActiveEdgeSections ActiveSectionsOnceLoaded(const ControlState& s)
{
    SectionQs q = CurrentSectionQs(s);
    for (int e = 0; e < Edges; ++e) {
        Integer code = s.Edge_Type(s.Set_Index, e);
        if (code >= 0 && code < EdgeAlignmentCount)
            q[static_cast<size_t>(e)] = EdgeAlignmentQ[static_cast<size_t>(code)];
    }
    return ActiveSections(s, q);
}

Single EdgeResponse(const ActiveEdgeSections& active, Single f)
{
    Single total = 0;
    for (size_t i = 0; i < active.count; ++i) {
        const auto& section = active.sections[i];
        Single dB = section.lowPass ? LowPassdB(f, section.fc, section.Q) : HighPassdB(f, section.fc, section.Q);
        // Sections in series multiply their gains, so their dB values add: -3 and -3 give -6. The
        // sum is brought back to Single after each step.
        total = framework::ToSingle(static_cast<double>(total) + dB);
    }
    return total;
}

Single EdgeResponse(const ControlState& s, Single f)
{
    return EdgeResponse(ReadActiveSections(s), f);
}

}
