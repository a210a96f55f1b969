#pragma once

// The control's 24 properties: a typed get and put for each, and the one
// table (name, dispatch id, type, get, put) that automation, persistence and
// the containers read. A put may raise framework::RuntimeError; what it
// stored before the failing step stays.

#include "framework/property_registry.h"
#include "state/user_control.h"
#include "vandrel/Members.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vandrel {

using vandrel::framework::PropertyValue;

// The C++ type of each value type of the property list.
namespace PropertyTypes {
using Integer = framework::Integer;
using Single = framework::Single;
using Boolean = framework::Flag;
using Color = framework::OleColor;
}

// A typed get and put for each property.
#define VANDREL_DECLARE(Name, Id, Type, ...) \
    PropertyTypes::Type Get_##Name(const UserControl1&); \
    void Put_##Name(UserControl1&, PropertyTypes::Type value);
VANDREL_PROPERTIES(VANDREL_DECLARE)
VANDREL_EDITING_PROPERTIES(VANDREL_DECLARE)
#undef VANDREL_DECLARE

// The value each property leaves out of the property bag, or that a new
// control reports where the bag does not keep it.
namespace PropertyDefault {
#define VANDREL_DEFAULT(Name, Id, Type, Persisted, Default, ...) \
    inline constexpr PropertyTypes::Type Name = static_cast<PropertyTypes::Type>(Default);
VANDREL_PROPERTIES(VANDREL_DEFAULT)
VANDREL_EDITING_PROPERTIES(VANDREL_DEFAULT)
#undef VANDREL_DEFAULT
}

using PropertyEntry = framework::PropertyEntry<UserControl1>;

// The 24 properties in interface order, with their dispatch ids. A put given
// a value of another type than its entry's raises the invalid-property-value
// error: the caller coerces.
framework::PropertyTable<UserControl1> UserControl1Properties();

// The container's spectrum for the analyzer (checked by the caller): it
// replaces the previous one and, while shown, is drawn as a property change
// would be.
void ShowSpectrum(UserControl1&, std::vector<SpectrumPoint> spectrum);
// Shows the spectrum (show -1) in `color`, or hides it (0), redrawing as a
// property change would when that changes the picture.
void SetAnalyzer(UserControl1&, Flag show, OleColor color);
// The editing properties of the second interface, the same way.
framework::PropertyTable<UserControl1> UserControl1EditingProperties();

// The entry of that name, compared ignoring ASCII case, or null.
const PropertyEntry* FindProperty(std::string_view name);
// The entry with that dispatch id, or null.
const PropertyEntry* FindPropertyByDispid(int32_t dispid);

// The value as the type asked for; another type raises the
// invalid-property-value error.
Integer IntegerValue(const PropertyValue&);
Single SingleValue(const PropertyValue&);
Flag BooleanValue(const PropertyValue&);
OleColor ColorValue(const PropertyValue&);

}
