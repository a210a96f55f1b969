#pragma once

// Values as the command language writes them and as automation carries
// them.

#include "framework/com/runtime.h"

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

}
