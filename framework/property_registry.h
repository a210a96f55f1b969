#pragma once

// One table of a control's properties: name, dispatch id, type and the get
// and put functions. Automation, persistence, the command-line host and the
// Qt container all read the same table.

#include "framework/numeric.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vandrel::framework {

enum class PropertyType : uint8_t {
    Integer,  // 16-bit signed
    Single,   // 32-bit float, bits passed unchanged
    Boolean,  // automation boolean, -1 true and 0 false
    Color,    // OLE colour, 32 bits
};

// A property value, tagged with its type.
struct PropertyValue {
    PropertyType type = PropertyType::Integer;
    union {
        Integer integer;
        Single single;
        Flag boolean;
        OleColor color;
    };

    PropertyValue()
        : integer(0)
    {
    }
    static PropertyValue OfInteger(Integer v)
    {
        PropertyValue p;
        p.type = PropertyType::Integer;
        p.integer = v;
        return p;
    }
    static PropertyValue OfSingle(Single v)
    {
        PropertyValue p;
        p.type = PropertyType::Single;
        p.single = v;
        return p;
    }
    static PropertyValue OfBoolean(Flag v)
    {
        PropertyValue p;
        p.type = PropertyType::Boolean;
        p.boolean = v;
        return p;
    }
    static PropertyValue OfColor(OleColor v)
    {
        PropertyValue p;
        p.type = PropertyType::Color;
        p.color = v;
        return p;
    }
};

// get and put may raise framework::RuntimeError; put receives a value of the
// entry's own type (the caller coerces).
template<typename Object>
struct PropertyEntry {
    std::string_view name;
    int32_t dispid;
    PropertyType type;
    std::string_view helpString;
    PropertyValue (*get)(Object&);
    void (*put)(Object&, const PropertyValue&);
};

template<typename Object>
using PropertyTable = std::span<const PropertyEntry<Object>>;

}
