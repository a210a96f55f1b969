#pragma once

// The factory presets the bundle ships: a few curves people start from.

#include "plugins/lv2/ports.h"

#include <span>
#include <string_view>
#include <utility>

namespace vandrel::lv2 {

struct FactoryPreset {
    std::string_view symbol;  // part of its URI
    std::string_view label;
    // The ports it sets; every other port keeps its default.
    std::span<const std::pair<int, float>> values;
};

std::span<const FactoryPreset> FactoryPresets();

}
