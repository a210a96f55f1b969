#pragma once

// Resolving OLE colours to the RGB that is rendered.
//
// An OLE colour is either a direct colour 0x00BBGGRR (red in the low byte) or
// a system colour 0x800000nn, nn an index of the classic system palette
// (COLOR_WINDOWTEXT = 8, ...). Rendering has no desktop theme to ask, so the
// system colours come from a fixed palette: the classic scheme (Windows 2000
// "Windows Classic" values; the button face is light grey 212, 208, 200).
//
// Fallbacks, so that any 32-bit value resolves and none is undefined:
// - a system colour with an index outside the palette, or with any of the
//   bits 8..23 set (0x8000nnnn with nnnn > 0x00FF), resolves to black;
// - a value whose high byte is neither 0x00 nor 0x80 (palette-index and
//   palette-relative colours 0x01xxxxxx, 0x02xxxxxx, or garbage) resolves to
//   its low 24 bits read as 0xBBGGRR, the high byte ignored.

#include "framework/numeric.h"

#include <cstdint>
#include <optional>

namespace vandrel::framework {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class ColorKind {
    Direct,         // 0x00BBGGRR
    System,         // 0x800000nn with nn in the palette
    UnknownSystem,  // 0x80xxxxxx otherwise: black
    Other,          // another high byte: low 24 bits as 0xBBGGRR
};

ColorKind ClassifyColor(OleColor);

// The RGB a colour is rendered with; total over all 32-bit values.
Rgb ResolveColor(OleColor);

// A container's own values for the system colours (its theme). Asked for a
// System colour only; nothing means the classic palette's value.
class AmbientColors {
public:
    virtual std::optional<Rgb> SystemColor(int index) const = 0;

protected:
    ~AmbientColors() = default;
};

// As ResolveColor, with the container's system colours where it has them.
Rgb ResolveColor(OleColor, const AmbientColors*);

// The relative luminance of a colour (0 black .. 1 white), as WCAG 2 defines it.
double RelativeLuminance(Rgb);

// WCAG 2's contrast ratio of two colours, 1 .. 21.
double ContrastRatio(Rgb, Rgb);

// The contrast WCAG asks of text, which the default foreground colours keep.
constexpr double MinimumContrast = 4.5;

// WCAG's enhanced level, which a colour that has to move aims at.
constexpr double EnhancedContrast = 7;

// `preferred` itself when it has `minimum` contrast against `background`;
// otherwise the least mix of it toward black or white (whichever contrasts
// more with the background) that reaches EnhancedContrast, or that extreme
// itself where the background allows no more. Black or white always reach
// 4.5, so for a minimum up to that the result has it.
Rgb ContrastingColor(Rgb preferred, Rgb background, double minimum = MinimumContrast);

// `from` moved `step` / 255 of the way to `to`, each channel rounded.
Rgb Blend(Rgb from, Rgb to, int step);

// Number of entries of the system palette (indexes 0 .. SystemColorCount - 1).
constexpr int SystemColorCount = 31;

}
