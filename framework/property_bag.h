#pragma once

// Where a container keeps a control's saved settings: named values, each
// read back with a default for when nothing is stored under the name.

#include "framework/property_registry.h"

#include <optional>
#include <string_view>

namespace vandrel::framework {

class PropertyBag {
public:
    virtual ~PropertyBag() = default;

    // The stored value, converted to the type of `defaultValue`, or
    // `defaultValue` itself when nothing is stored under the name. A stored
    // value that cannot be taken as that type raises a RuntimeError.
    virtual PropertyValue ReadProperty(std::string_view name, const PropertyValue& defaultValue) = 0;

    // The stored value converted to `type`, as ReadProperty converts it, or
    // nothing when the bag holds nothing under the name. A bag that cannot
    // tell (one that only answers ReadProperty) answers nothing and reads
    // nothing.
    virtual std::optional<PropertyValue> ReadStoredProperty(std::string_view /*name*/, PropertyType /*type*/) { return std::nullopt; }

    // Stores the value. A bag may leave out a value equal to the default;
    // reading the name then yields the default.
    virtual void WriteProperty(std::string_view name, const PropertyValue& value, const PropertyValue& defaultValue) = 0;
};

}
