#pragma once

// Values as the command language writes them and as automation carries
// them.

#include "framework/com/dispatch.h"
#include "framework/com/runtime.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vandrel::cli {

// A VALUE argument: `true` / `false` as VT_BOOL; a whole number as written
// (decimal, or hex after 0x) as VT_I4 when it fits 32 bits signed, else as
// VT_R8; any other finite number as VT_R8. Nothing for anything else. The
// receiver coerces, with its own range errors.
std::optional<vandrel::com::Variant> ParseValue(std::string_view text);

// A DISPID, decimal (signed) or hex after 0x (its 32 bits).
std::optional<vandrel::com::DISPID> ParseDispid(std::string_view text);

// A float as the shortest decimal that reads back as it.
nlohmann::json SingleToJson(float);

// A value as JSON: numbers for the numeric types (a boolean is -1 or 0, a
// colour of `type` Color its unsigned bits), text for a string, null for
// empty; VT_BYREF is followed. Nothing for a type the output cannot hold.
std::optional<nlohmann::json> ValueToJson(const vandrel::com::VARIANT&,
    vandrel::com::ValueType type = vandrel::com::ValueType::Variant);

// A JSON number, boolean or string as a value (a whole number as VT_I4 when
// it fits, else VT_R8); nothing for null, arrays and objects.
std::optional<vandrel::com::Variant> JsonToValue(const nlohmann::json&);

// Stores `value`, converted to the referenced type, through a VT_BYREF
// argument. Fails as VariantChangeType does, or with DISP_E_BADVARTYPE for an
// argument that is not a reference to a number or a boolean.
vandrel::com::HRESULT AssignThrough(vandrel::com::VARIANT& reference, const vandrel::com::VARIANT& value);

}
