#pragma once

// The pieces of Turtle that the bundle's files and presets written from a
// container's preset share.

#include "plugins/lv2/ports.h"

#include <array>
#include <string>
#include <string_view>

namespace vandrel::lv2 {

// The prefixes every file starts with.
extern const char* const TurtlePrefixes;

// The float's shortest decimal text, always with a point so Turtle reads a
// decimal.
std::string TurtleNumber(float value);
std::string TurtleQuoted(std::string_view text);
std::string VariantUri(const Variant&);

// A preset of `variant` at `uri` that sets every control port to `values`
// (so it replaces the whole equalizer), as one Turtle statement.
std::string PresetStatement(const std::string& uri, const Variant& variant, std::string_view label,
    const std::array<float, ControlPortCount>& values);

}
