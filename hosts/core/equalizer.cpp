/*
 * Copies a control's equalizer into plain values and writes such values back. Reading goes through
 * the state and model interfaces, and EqualizerValuesFrom narrows the edges to 16 bits. Writing
 * has to select each band before its puts, so WriteBands moves the selection, and at times the
 * band count, and sets them again at the end. Both writers carry on after a failing put and return
 * the first failure.
 */
#include "hosts/core/equalizer.h"

#include "framework/com/com_ptr.h"
#include "framework/com/runtime.h"

#include <cmath>
#include <limits>

namespace vandrel::container {

using namespace vandrel::com;

namespace {

// The automation interface reads the edges rounded half to even; a value
// outside the 16-bit range has no reading.
bool Short(double value, SHORT& result)
{
    double rounded = std::nearbyint(value);
    // The range is tested after rounding, so 32767.4 passes as 32767 while 32767.6 becomes 32768
    // and is refused.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<SHORT>::min() || rounded > std::numeric_limits<SHORT>::max())
        return false;
    result = static_cast<SHORT>(rounded);
    return true;
}

}

Result<EqualizerValues> EqualizerValuesFrom(const vandrel::EqualizerState& state)
{
    static_assert(vandrel::EqualizerState::Bands == BandSlots && vandrel::EqualizerState::Edges == EdgeSlots);
    EqualizerValues values;
    values.bandCount = state.bandCount;
    values.selectedBand = state.selectedBand;
    for (size_t b = 0; b < BandSlots; ++b)
        values.bands[b] = BandValues { state.bandF[b], state.bandQ[b], state.banddB[b], state.bandType[b] };
    for (size_t e = 0; e < EdgeSlots; ++e) {
        EdgeValues& edge = values.edges[e];
        if (!Short(state.edgeF[e], edge.F) || !Short(state.edgeMinimum[e], edge.minimum) || !Short(state.edgeMaximum[e], edge.maximum))
            return Failure { "an edge of the control lies outside 16 bits" };
        edge.on = state.edgeOn[e] != 0;
        edge.slope = model::HLPTypeOfSlopeCode(state.edgeType[e]);
    }
    return values;
}

Result<EqualizerValues> ReadEqualizer(IUnknown& control)
{
    ComPtr<vandrel::IEqualizerState> equalizer;
    if (FAILED(control.QueryInterface(vandrel::IID_IEqualizerState, equalizer.PutVoid())))
        return Failure { "the control does not report its equalizer" };
    vandrel::EqualizerState state;
    if (FAILED(equalizer->GetEqualizerState(&state)))
        return Failure { "the control does not report its equalizer" };
    auto values = EqualizerValuesFrom(state);
    ComPtr<vandrel::IEqualizerModel> typed;
    vandrel::EqualizerModel model;
    // The model only adds the band switches; without it `on` keeps its default of true.
    if (values && SUCCEEDED(control.QueryInterface(vandrel::IID_IEqualizerModel, typed.PutVoid())) && SUCCEEDED(typed->GetModel(&model))) {
        for (size_t b = 0; b < BandSlots; ++b)
            values->bands[b].on = model.equalizer.bands[b].enabled != 0;
    }
    return values;
}

HRESULT WriteBands(_UserControl1& control, std::span<const BandValues> bands, SHORT first, SHORT selected)
{
    HRESULT status = S_OK;
    auto put = [&](HRESULT result) {
        if (FAILED(result) && SUCCEEDED(status))
            status = result;
    };
    SHORT count = 0;
    put(control.get_EQ_Number(&count));
    // Computed as int, so an empty span at 0 gives -1 and raises nothing; 3 bands from 10 give 12,
    // which needs the raise when the count is 8.
    const int last = first + static_cast<int>(bands.size()) - 1;
    // The count is raised only if it could be read, since it has to be put back afterwards.
    bool raise = SUCCEEDED(status) && last > count;
    if (raise)
        put(control.put_EQ_Number(static_cast<SHORT>(BandSlots)));
    ComPtr<vandrel::_UserControl1Editing> editing;
    if (FAILED(control.QueryInterface(vandrel::IID__UserControl1Editing, editing.PutVoid())))
        editing.Reset();
    for (size_t b = 0; b < bands.size(); ++b) {
        const BandValues& band = bands[b];
        put(control.put_EQ_Index(static_cast<SHORT>(first + static_cast<int>(b))));
        put(control.put_EQ_Type(band.type));
        put(control.put_EQ_F(band.F));
        put(control.put_EQ_Q(band.Q));
        put(control.put_EQ_dB(band.dB));
        VARIANT_BOOL on = VARIANT_TRUE;
        // The getter answers for the band just selected. Without the editing interface a band
        // cannot be switched off, so asking for that is recorded as E_NOINTERFACE.
        if (editing && SUCCEEDED(editing->get_EQ_Enabled(&on)) && (on != 0) != band.on)
            put(editing->put_EQ_Enabled(band.on ? VARIANT_TRUE : VARIANT_FALSE));
        else if (!editing && !band.on)
            put(E_NOINTERFACE);
    }
    if (raise)
        put(control.put_EQ_Number(count));
    // Comes last because the loop leaves the selection on the last band written, perhaps beyond
    // the restored count.
    put(control.put_EQ_Index(selected));
    return status;
}

HRESULT WriteEdge(_UserControl1& control, int index, const EdgeValues& edge)
{
    HRESULT first = S_OK;
    auto put = [&](HRESULT status) {
        if (FAILED(status) && SUCCEEDED(first))
            first = status;
    };
    VARIANT_BOOL on = edge.on ? VARIANT_TRUE : VARIANT_FALSE;
    if (index == 0) {
        // The limits go in before the cutoff, so the cutoff meets its new range and not the old
        // one.
        put(control.put_LP_Min(edge.minimum));
        put(control.put_LP_Max(edge.maximum));
        put(control.put_LP_F(edge.F));
        put(control.put_LP_Enable(on));
    } else {
        put(control.put_HP_Min(edge.minimum));
        put(control.put_HP_Max(edge.maximum));
        put(control.put_HP_F(edge.F));
        put(control.put_HP_Enable(on));
    }
    // One slope serves both edges, so when both are written the later call decides, unless it
    // passes KeepSlope.
    if (edge.slope != KeepSlope)
        put(control.put_HLP_Type(edge.slope));
    return first;
}

}
