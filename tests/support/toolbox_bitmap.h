#pragma once

// The picture a container's toolbox shows for a control class: a
// 16-colour bitmap file (BMP, 4 bits per pixel) in the standard palette.
// The library carries its bitmap encoded at compile time; this encoder, of
// its own making, is the reference the tests compare that with.

#include "framework/com/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vandrel::com {

// Indexes into the standard 16-colour palette.
enum class PaletteColor : uint8_t {
    Black,
    Maroon,
    Green,
    Olive,
    Navy,
    Purple,
    Teal,
    Silver,
    Gray,
    Red,
    Lime,
    Yellow,
    Blue,
    Fuchsia,
    Aqua,
    White,
};

// `pixels` holds width × height palette indexes (0..15), row by row from the
// top. The toolbox size is 16 × 15.
Result<std::vector<uint8_t>> MakeToolboxBitmap(std::span<const uint8_t> pixels, int width = 16, int height = 15);

}
