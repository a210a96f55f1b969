/*
 * Converts between VARIANT values and JSON, and limits how many entries a JSON object may have
 * while it is parsed. ValueToJson and JsonToValue return nullopt for kinds they don't carry, which
 * differs from the JSON null that stands for an empty or non-finite value.
 */
#include "hosts/core/json_values.h"

#include "framework/com/text.h"
#include "framework/decimal_text.h"

#include <cmath>
#include <limits>

namespace vandrel::container {

using namespace vandrel::com;

nlohmann::json SingleToJson(float value)
{
    if (!std::isfinite(value))
        return nullptr;
    // Going through the shortest decimal makes 0.1f come out as 0.1 instead of
    // 0.10000000149011612.
    double shortest = vandrel::framework::ReadDecimal(vandrel::framework::ShortestDecimal(value));
    // The shortest decimal of the largest float can round to just above it, as 3.4028235e38 does;
    // the exact value is written then.
    if (std::fabs(shortest) > std::numeric_limits<float>::max())
        return static_cast<double>(value);
    return shortest;
}

// The parser reports an object's start one depth above its keys: the root starts at 0 and its keys
// arrive at 1, hence the `level + 1` slot. Repeated names count each time.
void EntryCounter::Count(int depth, nlohmann::json::parse_event_t event)
{
    using Event = nlohmann::json::parse_event_t;
    if (depth < 0)
        return;
    const auto level = static_cast<size_t>(depth);
    if (event == Event::object_start) {
        if (m_keys.size() < level + 2)
            m_keys.resize(level + 2);
        // Restarts the count, so sibling objects at the same depth don't add up.
        m_keys[level + 1] = 0;
    } else if (event == Event::key && level < m_keys.size() && ++m_keys[level] > MaxObjectEntries) {
        throw TooManyEntries {};
    }
}

std::optional<nlohmann::json> ValueToJson(const VARIANT& value, ValueType type)
{
    // Follows a by-reference variant to its value, so the cases below need only the plain types.
    Variant direct;
    if (FAILED(VariantCopyInd(&direct, &value)))
        return std::nullopt;
    switch (direct.vt) {
    case VT_EMPTY: return nlohmann::json(nullptr);
    case VT_I2: return nlohmann::json(direct.iVal);
    case VT_I4:
        // A colour with the top bit set is negative as a LONG; 0x80000005 is written as
        // 2147483653.
        if (type == ValueType::Color)
            return nlohmann::json(static_cast<uint32_t>(direct.lVal));
        return nlohmann::json(direct.lVal);
    case VT_UI4: return nlohmann::json(direct.ulVal);
    case VT_R4: return SingleToJson(direct.fltVal);
    case VT_R8: return std::isfinite(direct.dblVal) ? nlohmann::json(direct.dblVal) : nlohmann::json(nullptr);
    // Written as a number, so true becomes -1.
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
        // Tested first because a value above the int64_t maximum would wrap to a negative number
        // in the read below.
        if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return Variant::Double(value.get<double>());
        int64_t whole = value.get<int64_t>();
        // 2147483647 still becomes a Long, 2147483648 a Double.
        if (whole >= std::numeric_limits<LONG>::min() && whole <= std::numeric_limits<LONG>::max())
            return Variant::Long(static_cast<LONG>(whole));
        return Variant::Double(static_cast<double>(whole));
    }
    if (value.is_number())
        return Variant::Double(value.get<double>());
    if (value.is_string())
        return Variant::String(Utf8ToUtf16(value.get<std::string>()));
    // Null, arrays and objects end here.
    return std::nullopt;
}

}
