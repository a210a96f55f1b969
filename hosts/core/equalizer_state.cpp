#include "hosts/core/equalizer_state.h"

#include "vandrel/EdgeAlignments.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vandrel::container {

using vandrel::com::Failure;

namespace {

// Element i of a row of numbers; NaN where it is missing or not a number,
// which the description check then names.
double NumberAt(const nlohmann::json& row, size_t i)
{
    if (i < row.size() && row[i].is_number())
        return row[i].get<double>();
    return std::numeric_limits<double>::quiet_NaN();
}

// An integer element, or nothing.
std::optional<int64_t> IntegerAt(const nlohmann::json& row, size_t i)
{
    if (i < row.size() && row[i].is_number_integer())
        return row[i].get<int64_t>();
    return std::nullopt;
}

}

vandrel::com::Result<dsp::EqualizerDescription> EqualizerFromState(const nlohmann::json& state)
{
    static const char* const Rows[] = { "Band_F", "Band_Q", "Band_dB", "Band_Type", "Edge_F", "Edge_Type", "Edge_On", "Section_Q" };
    if (!state.is_object())
        return Failure { "the control's state is not an object" };
    for (const char* name : Rows) {
        auto row = state.find(name);
        if (row == state.end() || !row->is_array())
            return Failure { std::string("the control's state has no ") + name + " row" };
    }
    auto count = state.find("Band_Count");
    if (count == state.end() || !count->is_number_integer())
        return Failure { "the control's state has no Band_Count" };

    dsp::EqualizerDescription description;
    // Out of range stays out of range, for the check to name.
    description.bandCount = static_cast<int>(std::clamp<int64_t>(count->get<int64_t>(), -1, dsp::MaxBands + 1));
    const auto& types = state["Band_Type"];
    for (int b = 0; b < std::min(description.bandCount, dsp::MaxBands); ++b) {
        const auto i = static_cast<size_t>(b);
        const auto type = IntegerAt(types, i);
        if (!type)
            return Failure { "the control's state has no type for band " + std::to_string(b) };
        description.bands[i] = {
            NumberAt(state["Band_F"], i),
            NumberAt(state["Band_Q"], i),
            NumberAt(state["Band_dB"], i),
            *type == 0 ? dsp::BandType::Peaking : *type == 1 ? dsp::BandType::HighShelf
                                                             : dsp::BandType::LowShelf,
        };
    }
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        const auto i = static_cast<size_t>(e);
        const auto on = IntegerAt(state["Edge_On"], i);
        const auto code = IntegerAt(state["Edge_Type"], i);
        if (!on || !code)
            return Failure { "the control's state has no switch or slope for edge " + std::to_string(e) };
        dsp::Edge& edge = description.edges[i];
        edge.cutoff = NumberAt(state["Edge_F"], i);
        edge.enabled = *on == -1;
        if (*code >= 0 && *code < EdgeAlignmentCount) {
            edge.slopeCode = static_cast<int>(*code);
            continue;
        }
        const auto& sections = state["Section_Q"];
        const nlohmann::json loaded = i < sections.size() ? sections[i] : nlohmann::json();
        edge.slopeCode = -1;
        for (int alignment = 0; alignment < EdgeAlignmentCount && edge.slopeCode < 0; ++alignment) {
            bool same = loaded.is_array() && loaded.size() == EdgeAlignmentSections;
            for (size_t k = 0; same && k < EdgeAlignmentSections; ++k) {
                // The state holds the float Qs in their shortest text.
                const double q = NumberAt(loaded, k);
                same = std::fabs(q) <= FLT_MAX && static_cast<float>(q) == EdgeAlignmentQ[static_cast<size_t>(alignment)][k];
            }
            if (same)
                edge.slopeCode = alignment;
        }
        if (edge.slopeCode < 0 && edge.enabled)
            return Failure { "edge " + std::to_string(e) + " has slope code " + std::to_string(*code) + " and sections of no alignment" };
        edge.slopeCode = std::max(edge.slopeCode, 0);
    }
    return description;
}

}
