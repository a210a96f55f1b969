/*
 * Turns the model a control reports into the description the audio filters take.
 * ReadEqualizerDescription fetches the values through COM and hands them to EqualizerFromModel,
 * which copies bands and edges and folds the bypass flag into each enabled flag. A Failure comes
 * back when the control can't be read or when an enabled edge can't be given a slope code.
 */
#include "hosts/core/equalizer_state.h"

#include "framework/com/com_ptr.h"
#include "vandrel/EdgeAlignments.h"
#include "vandrel/Model.h"

#include <algorithm>
#include <string>

namespace vandrel::container {

using namespace vandrel::com;

Result<dsp::EqualizerDescription> EqualizerFromModel(const EqualizerModel& model)
{
    const ModelEqualizer& equalizer = model.equalizer;
    dsp::EqualizerDescription description;
    // Out of range stays out of range, for the check to name.
    description.bandCount = std::clamp<int>(equalizer.bandCount, -1, dsp::MaxBands + 1);
    // The count can still be -1, which copies no band; the minimum keeps reads inside the model's
    // own array.
    for (int b = 0; b < std::min(description.bandCount, ModelEqualizer::Bands); ++b) {
        const ModelBand& band = equalizer.bands[b];
        description.bands[static_cast<size_t>(b)] = { band.F, band.Q, band.dB,
            static_cast<dsp::BandType>(static_cast<int>(model::CurveBandType(band.type))), band.enabled != 0 && equalizer.bypass == 0 };
    }
    for (int e = 0; e < dsp::EdgeCount; ++e) {
        const ModelEdge& from = equalizer.edges[e];
        dsp::Edge& edge = description.edges[static_cast<size_t>(e)];
        edge.cutoff = from.F;
        edge.enabled = from.on == -1 && equalizer.bypass == 0;
        if (model::IsSlopeCode(from.slopeCode)) {
            edge.slopeCode = from.slopeCode;
            continue;
        }
        edge.slopeCode = -1;
        // The first alignment wins, and the Qs are compared exactly: an unknown code whose
        // sections equal row 3 becomes slope code 3.
        for (int alignment = 0; alignment < EdgeAlignmentCount && edge.slopeCode < 0; ++alignment) {
            if (std::equal(std::begin(model.sectionQ[e]), std::end(model.sectionQ[e]), EdgeAlignmentQ[static_cast<size_t>(alignment)].begin()))
                edge.slopeCode = alignment;
        }
        // Only an enabled edge fails here; one that is off falls through and gets code 0.
        if (edge.slopeCode < 0 && edge.enabled)
            return Failure { "edge " + std::to_string(e) + " has slope code " + std::to_string(from.slopeCode) + " and sections of no alignment" };
        edge.slopeCode = std::max(edge.slopeCode, 0);
    }
    return description;
}

Result<dsp::EqualizerDescription> ReadEqualizerDescription(IUnknown& control)
{
    ComPtr<IEqualizerModel> model;
    EqualizerModel values;
    if (FAILED(control.QueryInterface(IID_IEqualizerModel, model.PutVoid())) || FAILED(model->GetModel(&values)))
        return Failure { "the control does not report its equalizer" };
    return EqualizerFromModel(values);
}

}
