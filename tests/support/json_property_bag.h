#pragma once

// A property bag kept as a JSON object of name to number, for testing the
// control's persistence without a container. Text from a saved
// document is untrusted: Parse checks its size and shape and gives a reason
// instead of a bag, and each stored number is checked against the type it is
// read as.

#include "framework/property_bag.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::framework {

class JsonPropertyBag final : public PropertyBag {
public:
    // A control's bag holds a dozen numbers; text this long is not one.
    static constexpr size_t MaxTextBytes = size_t(1) << 20;
    static constexpr int MaxNesting = 32;

    struct ParseResult;

    JsonPropertyBag() = default;

    // The bag in `text`, or why it is not one: too long, nested too deep,
    // not JSON, not an object. Names other than the control's are kept and ignored.
    static ParseResult Parse(std::string_view text);
    static ParseResult Load(const std::filesystem::path&);

    // The bag as JSON text, names sorted.
    std::string Dump() const;
    bool Contains(std::string_view name) const;

    // Integer, Boolean and Color entries take a number rounded half to even;
    // Boolean is -1 for any number other than 0; Color takes 0..2^32-1 or
    // the same 32 bits as a signed number. A value that is not a number is
    // the invalid-property-value error, one out of range the overflow error.
    PropertyValue ReadProperty(std::string_view name, const PropertyValue& defaultValue) override;
    std::optional<PropertyValue> ReadStoredProperty(std::string_view name, PropertyType type) override;

    // A value equal to its default is left out, and a value stored earlier
    // under the name is removed, so the name reads back as the default.
    void WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue& defaultValue) override;

private:
    explicit JsonPropertyBag(nlohmann::json entries)
        : m_entries(std::move(entries))
    {
    }

    nlohmann::json m_entries = nlohmann::json::object();
};

struct JsonPropertyBag::ParseResult {
    std::optional<JsonPropertyBag> bag;
    std::string error;  // why there is no bag
};

}
