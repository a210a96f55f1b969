/*
 * Keeps properties as entries of one JSON object and converts them to typed values when they are
 * read. Parse and Load check size, syntax, nesting and outer shape before a bag exists and report
 * failure as a message, while reads and writes raise an error instead. Writing a default value
 * removes the entry, so a later read relies on the caller passing the same default.
 */
#include "tests/support/json_property_bag.h"

#include <cmath>
#include <fstream>

namespace vandrel::framework {

namespace {

bool SameValue(const PropertyValue& a, const PropertyValue& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case PropertyType::Integer:
        return a.integer == b.integer;
    case PropertyType::Single:
        // A NaN does not equal even itself, so WriteProperty passes it on to ToJson, which refuses
        // it.
        return a.single == b.single;
    case PropertyType::Boolean:
        return a.boolean == b.boolean;
    case PropertyType::Color:
        return a.color == b.color;
    }
    return false;
}

[[noreturn]] void RaiseOutOfRange(std::string_view name, const nlohmann::json& stored, const char* type)
{
    Raise(ErrorNumber::Overflow, "Overflow: property \"" + std::string(name) + "\" holds " + stored.dump() + ", which does not fit " + type);
}

// The stored number as a value of `type`. JSON text carries no infinity or
// NaN, but the checks below refuse them as out of range all the same.
PropertyValue Convert(std::string_view name, const nlohmann::json& stored, PropertyType type)
{
    if (!stored.is_number())
        Raise(ErrorNumber::InvalidPropertyValue, "Invalid property value: property \"" + std::string(name) + "\" holds " + stored.type_name() + ", not a number");
    const double number = stored.get<double>();
    // Halves go to the even neighbour in the default rounding mode: 2.5 becomes 2, and 32767.5
    // becomes 32768, which is refused as an integer.
    const double rounded = std::nearbyint(number);

    switch (type) {
    case PropertyType::Integer:
        // The negated form also catches NaN, for which both comparisons are false.
        if (!(rounded >= -32768.0 && rounded <= 32767.0))
            RaiseOutOfRange(name, stored, "a 16-bit integer");
        return PropertyValue::OfInteger(static_cast<Integer>(rounded));
    case PropertyType::Boolean:
        if (!std::isfinite(number))
            RaiseOutOfRange(name, stored, "a boolean");
        // Tests the unrounded number, so 0.4 counts as True although it rounds to 0.
        return PropertyValue::OfBoolean(number != 0 ? True : False);
    case PropertyType::Color:
        // A colour saved as a signed 32-bit integer has the same bits.
        if (rounded >= -2147483648.0 && rounded < 0)
            return PropertyValue::OfColor(static_cast<OleColor>(rounded + 4294967296.0));
        // A stored -1 has already become 0xFFFFFFFF above. -0.4 rounds to minus zero, which is not
        // below 0, so it gets here and gives 0.
        if (!(rounded >= 0 && rounded <= 4294967295.0))
            RaiseOutOfRange(name, stored, "a 32-bit colour");
        return PropertyValue::OfColor(static_cast<OleColor>(rounded));
    case PropertyType::Single:
        // The limit lies halfway between the largest float and 2^128. Below it the cast rounds to
        // a finite float; at it the tie would go to infinity, so the comparison is strict.
        if (!(std::fabs(number) < 0x1.ffffffp127))
            RaiseOutOfRange(name, stored, "a 32-bit float");
        return PropertyValue::OfSingle(static_cast<Single>(number));
    }
    Raise(ErrorNumber::InvalidPropertyValue);
}

nlohmann::json ToJson(const PropertyValue& value)
{
    switch (value.type) {
    case PropertyType::Integer:
        return value.integer;
    case PropertyType::Boolean:
        return value.boolean;
    case PropertyType::Color:
        return value.color;
    case PropertyType::Single:
        // JSON has no infinity or NaN.
        if (!std::isfinite(value.single))
            Raise(ErrorNumber::InvalidPropertyValue);
        // Widening to double is exact, so the cast in Convert gives back the same float.
        return value.single;
    }
    Raise(ErrorNumber::InvalidPropertyValue);
}

}

JsonPropertyBag::ParseResult JsonPropertyBag::Parse(std::string_view text)
{
    if (text.size() > MaxTextBytes)
        return { {}, "the property bag is larger than " + std::to_string(MaxTextBytes) + " bytes" };

    // The parser itself keeps no stack, but dumping the bag recurses, so
    // deeply nested values (of names the control does not read) are refused.
    bool tooDeep = false;
    auto limitDepth = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        bool opens = event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
        // The outermost value has depth 0. Returning false merely drops the value and lets parsing
        // go on, so the flag is what makes Parse refuse the text.
        if (opens && depth > MaxNesting) {
            tooDeep = true;
            return false;
        }
        return true;
    };

    nlohmann::json entries;
    try {
        entries = nlohmann::json::parse(text, limitDepth);
    } catch (const nlohmann::json::exception& error) {
        return { {}, std::string("the property bag is not valid JSON: ") + error.what() };
    }
    if (tooDeep)
        return { {}, "the property bag nests values deeper than " + std::to_string(MaxNesting) + " levels" };
    if (!entries.is_object())
        return { {}, "the property bag is not a JSON object" };
    return { JsonPropertyBag(std::move(entries)), {} };
}

JsonPropertyBag::ParseResult JsonPropertyBag::Load(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return { {}, "cannot open " + path.string() };

    // One byte more than allowed tells a long file from one of exactly the limit.
    std::string text(MaxTextBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is normal here; badbit is what
    // marks a read error.
    if (file.bad())
        return { {}, "cannot read " + path.string() };
    text.resize(static_cast<size_t>(file.gcount()));

    ParseResult result = Parse(text);
    if (!result.bag)
        result.error = path.string() + ": " + result.error;
    return result;
}

std::string JsonPropertyBag::Dump() const
{
    // A name given to WriteProperty may hold invalid UTF-8; replace writes U+FFFD for it, where
    // the default handler would throw.
    return m_entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool JsonPropertyBag::Contains(std::string_view name) const
{
    return m_entries.find(std::string(name)) != m_entries.end();
}

PropertyValue JsonPropertyBag::ReadProperty(std::string_view name, const PropertyValue& defaultValue)
{
    auto stored = m_entries.find(std::string(name));
    if (stored == m_entries.end())
        return defaultValue;
    // The default covers a missing name only: a stored value that does not fit its type raises.
    return Convert(name, *stored, defaultValue.type);
}

std::optional<PropertyValue> JsonPropertyBag::ReadStoredProperty(std::string_view name, PropertyType type)
{
    auto stored = m_entries.find(std::string(name));
    if (stored == m_entries.end())
        return std::nullopt;
    return Convert(name, *stored, type);
}

void JsonPropertyBag::WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue& defaultValue)
{
    if (SameValue(value, defaultValue)) {
        m_entries.erase(std::string(name));
        return;
    }
    // The right side is evaluated first, so when ToJson raises, an old entry stays as it was and
    // no empty one is created.
    m_entries[std::string(name)] = ToJson(value);
}

}
