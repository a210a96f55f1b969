#pragma once

// Automation values as JSON and back, for the container's outputs and its
// settings files.

#include "framework/com/dispatch.h"
#include "framework/com/runtime.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace vandrel::container {

// A float as the shortest decimal that reads back as it; null when it is
// not finite.
nlohmann::json SingleToJson(float);

// A value as JSON: numbers for the numeric types (a boolean is -1 or 0, a
// colour of `type` Color its unsigned bits), text for a string, null for
// empty; VT_BYREF is followed. Nothing for a type JSON cannot hold.
std::optional<nlohmann::json> ValueToJson(const vandrel::com::VARIANT&,
    vandrel::com::ValueType type = vandrel::com::ValueType::Variant);

// A JSON number, boolean or string as a value (a whole number as VT_I4 when
// it fits, else VT_R8); nothing for null, arrays and objects.
std::optional<vandrel::com::Variant> JsonToValue(const nlohmann::json&);

}
