/*
 * Turns command-line text into automation values and DISPIDs. ParseValue tries booleans, then
 * whole numbers, then floating point, and returns nothing for other text, so the caller decides
 * what that means. ParseDispid shares the whole-number parser but applies 32-bit limits.
 */
#include "hosts/cli/values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vandrel::cli {

using namespace vandrel::com;

namespace {

// 2147483647 becomes a Long, 2147483648 a Double.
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
        // The end pointer must reach the end of the text, so trailing characters such as in "0x1G"
        // make it no number.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value > std::numeric_limits<int64_t>::max())
            return std::nullopt;
        return static_cast<int64_t>(value);
    }
    // std::from_chars accepts a leading minus but no plus.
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
    // Reached by text such as "1e3", giving 1000, and by whole numbers too large for 64 bits.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // std::from_chars also reads "inf" and "nan", which isfinite turns away.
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
    // Hex is read as the 32-bit pattern, so 0xFFFFFFFF gives -1, while the decimal 4294967295 is
    // refused below.
    if (hex) {
        if (*value > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        return static_cast<DISPID>(static_cast<uint32_t>(*value));
    }
    if (*value < std::numeric_limits<DISPID>::min() || *value > std::numeric_limits<DISPID>::max())
        return std::nullopt;
    return static_cast<DISPID>(*value);
}

}
