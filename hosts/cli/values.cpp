#include "hosts/cli/values.h"

#include "framework/com/text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vandrel::cli {

using namespace vandrel::com;

namespace {

Variant WholeNumber(int64_t value)
{
    if (value >= std::numeric_limits<LONG>::min() && value <= std::numeric_limits<LONG>::max())
        return Variant::Long(static_cast<LONG>(value));
    return Variant::Double(static_cast<double>(value));
}

// A whole number as written: optional sign and decimal digits, or 0x and
// hex digits. Nothing for other text or a value past 64 bits.
std::optional<int64_t> ParseWhole(std::string_view text, bool allowHex)
{
    if (allowHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t value = 0;
        auto result = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value > std::numeric_limits<int64_t>::max())
            return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int64_t value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

std::optional<Variant> ParseValue(std::string_view text)
{
    if (text == "true")
        return Variant::Boolean(true);
    if (text == "false")
        return Variant::Boolean(false);
    if (auto whole = ParseWhole(text, true))
        return WholeNumber(*whole);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return Variant::Double(value);
}

std::optional<DISPID> ParseDispid(std::string_view text)
{
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    auto value = ParseWhole(text, true);
    if (!value)
        return std::nullopt;
    if (hex) {
        if (*value > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        return static_cast<DISPID>(static_cast<uint32_t>(*value));
    }
    if (*value < std::numeric_limits<DISPID>::min() || *value > std::numeric_limits<DISPID>::max())
        return std::nullopt;
    return static_cast<DISPID>(*value);
}

nlohmann::json SingleToJson(float value)
{
    if (!std::isfinite(value))
        return nullptr;
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = 0;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

std::optional<nlohmann::json> ValueToJson(const VARIANT& value, ValueType type)
{
    Variant direct;
    if (FAILED(VariantCopyInd(&direct, &value)))
        return std::nullopt;
    switch (direct.vt) {
    case VT_EMPTY: return nlohmann::json(nullptr);
    case VT_I2: return nlohmann::json(direct.iVal);
    case VT_I4:
        if (type == ValueType::Color)
            return nlohmann::json(static_cast<uint32_t>(direct.lVal));
        return nlohmann::json(direct.lVal);
    case VT_UI4: return nlohmann::json(direct.ulVal);
    case VT_R4: return SingleToJson(direct.fltVal);
    case VT_R8: return std::isfinite(direct.dblVal) ? nlohmann::json(direct.dblVal) : nlohmann::json(nullptr);
    case VT_BOOL: return nlohmann::json(direct.boolVal);
    case VT_BSTR: return nlohmann::json(Utf16ToUtf8(BstrView(direct.bstrVal)));
    default: return std::nullopt;
    }
}

std::optional<Variant> JsonToValue(const nlohmann::json& value)
{
    if (value.is_boolean())
        return Variant::Boolean(value.get<bool>());
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Variant::Double(value.get<double>());
        return WholeNumber(value.get<int64_t>());
    }
    if (value.is_number())
        return Variant::Double(value.get<double>());
    if (value.is_string())
        return Variant::String(Utf8ToUtf16(value.get<std::string>()));
    return std::nullopt;
}

HRESULT AssignThrough(VARIANT& reference, const VARIANT& value)
{
    if (!(reference.vt & VT_BYREF) || !reference.byref)
        return DISP_E_BADVARTYPE;
    VARTYPE type = reference.vt & ~VT_BYREF;
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
        break;
    default:
        return DISP_E_BADVARTYPE;
    }
    Variant converted;
    HRESULT status = VariantChangeType(&converted, &value, 0, type);
    if (FAILED(status))
        return status;
    switch (type) {
    case VT_I2: *reference.piVal = converted.iVal; break;
    case VT_I4: *reference.plVal = converted.lVal; break;
    case VT_R4: *reference.pfltVal = converted.fltVal; break;
    case VT_R8: *reference.pdblVal = converted.dblVal; break;
    case VT_BOOL: *reference.pboolVal = converted.boolVal; break;
    }
    return S_OK;
}

}
