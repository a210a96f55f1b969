#include "framework/color.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vandrel::framework {

namespace {

constexpr Rgb Make(uint8_t r, uint8_t g, uint8_t b) { return Rgb { r, g, b }; }

constexpr Rgb Black = Make(0, 0, 0);
constexpr Rgb White = Make(255, 255, 255);
constexpr Rgb Face = Make(212, 208, 200);  // 3D face: button face, menu, scroll bar
constexpr Rgb Shadow = Make(128, 128, 128);
constexpr Rgb Highlight = Make(10, 36, 106);

// The classic system palette, by GetSysColor index.
constexpr std::array<Rgb, SystemColorCount> SystemPalette {
    Face,                 //  0 scroll bar
    Make(58, 110, 165),   //  1 desktop background
    Highlight,            //  2 active caption
    Shadow,               //  3 inactive caption
    Face,                 //  4 menu
    White,                //  5 window background
    Black,                //  6 window frame
    Black,                //  7 menu text
    Black,                //  8 window text
    White,                //  9 caption text
    Face,                 // 10 active border
    Face,                 // 11 inactive border
    Shadow,               // 12 application workspace
    Highlight,            // 13 highlight
    White,                // 14 highlighted text
    Face,                 // 15 button face
    Shadow,               // 16 button shadow
    Shadow,               // 17 grey text
    Black,                // 18 button text
    Face,                 // 19 inactive caption text
    White,                // 20 button highlight
    Make(64, 64, 64),     // 21 3D dark shadow
    Face,                 // 22 3D light
    Black,                // 23 tooltip text
    Make(255, 255, 225),  // 24 tooltip background
    Black,                // 25 (unassigned): the unknown-index fallback
    Make(0, 0, 128),      // 26 hot-tracked item
    Make(166, 202, 240),  // 27 gradient of the active caption
    Make(192, 192, 192),  // 28 gradient of the inactive caption
    Highlight,            // 29 menu highlight
    Face,                 // 30 menu bar
};

constexpr Rgb Direct(OleColor color)
{
    return Make(static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF), static_cast<uint8_t>((color >> 16) & 0xFF));
}

}

ColorKind ClassifyColor(OleColor color)
{
    switch (color >> 24) {
    case 0x00:
        return ColorKind::Direct;
    case 0x80:
        return (color & 0x00FFFFFF) < SystemColorCount && (color & 0xFF) != 25 ? ColorKind::System : ColorKind::UnknownSystem;
    default:
        return ColorKind::Other;
    }
}

Rgb ResolveColor(OleColor color)
{
    switch (ClassifyColor(color)) {
    case ColorKind::Direct:
    case ColorKind::Other:
        return Direct(color);
    case ColorKind::System:
        return SystemPalette[color & 0xFF];
    case ColorKind::UnknownSystem:
        break;
    }
    return Black;
}

Rgb ResolveColor(OleColor color, const AmbientColors* ambient)
{
    if (ambient && ClassifyColor(color) == ColorKind::System) {
        if (std::optional<Rgb> rgb = ambient->SystemColor(static_cast<int>(color & 0xFF)))
            return *rgb;
    }
    return ResolveColor(color);
}

namespace {

// sRGB channel values 0..255 made linear.
const std::array<double, 256>& LinearChannels()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values {};
        for (size_t i = 0; i < values.size(); ++i) {
            double c = static_cast<double>(i) / 255;
            values[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return values;
    }();
    return table;
}

uint8_t Mix(uint8_t from, uint8_t to, int step)
{
    // step of 255: from + (to - from) * step / 255, rounded.
    return static_cast<uint8_t>(from + ((to - from) * step + (to >= from ? 127 : -127)) / 255);
}

}

double RelativeLuminance(Rgb color)
{
    const auto& linear = LinearChannels();
    return 0.2126 * linear[color.r] + 0.7152 * linear[color.g] + 0.0722 * linear[color.b];
}

double ContrastRatio(Rgb a, Rgb b)
{
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb Blend(Rgb from, Rgb to, int step)
{
    step = std::clamp(step, 0, 255);
    return Make(Mix(from.r, to.r, step), Mix(from.g, to.g, step), Mix(from.b, to.b, step));
}

Rgb ContrastingColor(Rgb preferred, Rgb background, double minimum)
{
    if (ContrastRatio(preferred, background) >= minimum)
        return preferred;
    const Rgb target = ContrastRatio(White, background) >= ContrastRatio(Black, background) ? White : Black;
    // A colour that has to move aims past the minimum, so that the
    // anti-aliased edges of thin glyphs and lines still read: at the
    // enhanced level where the background allows it, else at the extreme.
    const double aim = std::min(std::max(minimum, EnhancedContrast), ContrastRatio(target, background));
    // Toward the target the contrast first falls (while the mix passes the
    // background's luminance) and then rises: the first step that reaches
    // the aim is the least change.
    for (int step = 1; step < 255; ++step) {
        Rgb mixed = Make(Mix(preferred.r, target.r, step), Mix(preferred.g, target.g, step), Mix(preferred.b, target.b, step));
        if (ContrastRatio(mixed, background) >= aim)
            return mixed;
    }
    return target;
}

}
