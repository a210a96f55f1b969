#include "hosts/core/equalizer.h"

#include "framework/com/runtime.h"
#include "framework/com/text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace vandrel::container {

using namespace vandrel::com;
using nlohmann::json;

namespace {

// A row of the state's working set: Columns numbers, or a failure.
bool Number(const json& row, size_t column, double& value)
{
    if (!row.is_array() || column >= row.size() || !row[column].is_number())
        return false;
    value = row[column].get<double>();
    return true;
}

bool Short(double value, SHORT& result)
{
    // The automation interface rounds half to even; a value outside the
    // 16-bit range has no reading.
    double rounded = std::nearbyint(value);
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<SHORT>::min() || rounded > std::numeric_limits<SHORT>::max())
        return false;
    result = static_cast<SHORT>(rounded);
    return true;
}

bool Single(double value, float& result)
{
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return false;
    result = static_cast<float>(value);
    return true;
}

}

Result<EqualizerValues> ReadEqualizer(IEmbeddedControl& control)
{
    Bstr text;
    if (FAILED(control.GetDiagnosticState(text.Put())))
        return Failure { "the control does not report its state" };
    return ParseEqualizer(Utf16ToUtf8(text.View()));
}

Result<EqualizerValues> ParseEqualizer(std::string_view diagnosticState)
{
    json state = json::parse(diagnosticState, nullptr, false);
    if (!state.is_object())
        return Failure { "the control's state is not JSON" };
    EqualizerValues values;
    auto field = [&](const char* name) -> const json& {
        static const json none;
        auto found = state.find(name);
        return found == state.end() ? none : *found;
    };
    double number = 0;
    bool good = field("Band_Count").is_number() && Short(field("Band_Count").get<double>(), values.bandCount)
        && field("Sel_Band").is_number() && Short(field("Sel_Band").get<double>(), values.selectedBand);
    for (size_t b = 0; good && b < BandSlots; ++b) {
        BandValues& band = values.bands[b];
        good = Number(field("Band_F"), b, number) && Single(number, band.F) && Number(field("Band_Q"), b, number)
            && Single(number, band.Q) && Number(field("Band_dB"), b, number) && Single(number, band.dB)
            && Number(field("Band_Type"), b, number) && Short(number, band.type);
    }
    for (size_t e = 0; good && e < EdgeSlots; ++e) {
        EdgeValues& edge = values.edges[e];
        good = Number(field("Edge_F"), e, number) && Short(number, edge.F) && Number(field("Edge_Min"), e, number)
            && Short(number, edge.minimum) && Number(field("Edge_Max"), e, number) && Short(number, edge.maximum)
            && Number(field("Edge_On"), e, number);
        edge.on = number != 0;
        SHORT code = 0;
        good = good && Number(field("Edge_Type"), e, number) && Short(number, code);
        edge.slope = code == 0 ? 1 : 2;
    }
    if (!good)
        return Failure { "the control's state lacks a band or an edge" };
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
    const int last = first + static_cast<int>(bands.size()) - 1;
    bool raise = SUCCEEDED(status) && last > count;
    if (raise)
        put(control.put_EQ_Number(static_cast<SHORT>(BandSlots)));
    for (size_t b = 0; b < bands.size(); ++b) {
        const BandValues& band = bands[b];
        put(control.put_EQ_Index(static_cast<SHORT>(first + static_cast<int>(b))));
        put(control.put_EQ_Type(band.type));
        put(control.put_EQ_F(band.F));
        put(control.put_EQ_Q(band.Q));
        put(control.put_EQ_dB(band.dB));
    }
    if (raise)
        put(control.put_EQ_Number(count));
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
    put(control.put_HLP_Type(edge.slope));
    return first;
}

}
