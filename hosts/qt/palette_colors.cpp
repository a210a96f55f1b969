#include "hosts/qt/palette_colors.h"

#include <array>

namespace vandrel::qt {

namespace {

struct PaletteEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// By index of the classic system palette. The button face is the colour of
// dialogs and panels there, so it takes Qt's window colour; window (5) is
// the background of text fields, Qt's base. 25 stands for no colour.
constexpr PaletteEntry None { QPalette::Active, QPalette::NColorRoles };
constexpr std::array<PaletteEntry, 31> Roles { {
    { QPalette::Active, QPalette::Button },             // 0 scroll bar
    { QPalette::Active, QPalette::Window },             // 1 desktop
    { QPalette::Active, QPalette::Highlight },          // 2 active caption
    { QPalette::Inactive, QPalette::Highlight },        // 3 inactive caption
    { QPalette::Active, QPalette::Window },             // 4 menu
    { QPalette::Active, QPalette::Base },               // 5 window
    { QPalette::Active, QPalette::Shadow },             // 6 window frame
    { QPalette::Active, QPalette::WindowText },         // 7 menu text
    { QPalette::Active, QPalette::Text },               // 8 window text
    { QPalette::Active, QPalette::HighlightedText },    // 9 caption text
    { QPalette::Active, QPalette::Button },             // 10 active border
    { QPalette::Inactive, QPalette::Button },           // 11 inactive border
    { QPalette::Active, QPalette::Dark },               // 12 application workspace
    { QPalette::Active, QPalette::Highlight },          // 13 highlight
    { QPalette::Active, QPalette::HighlightedText },    // 14 highlighted text
    { QPalette::Active, QPalette::Window },             // 15 button face
    { QPalette::Active, QPalette::Dark },               // 16 button shadow
    { QPalette::Disabled, QPalette::Text },             // 17 grey text
    { QPalette::Active, QPalette::WindowText },         // 18 button text
    { QPalette::Inactive, QPalette::HighlightedText },  // 19 inactive caption text
    { QPalette::Active, QPalette::Light },              // 20 button highlight
    { QPalette::Active, QPalette::Shadow },             // 21 dark 3D shadow
    { QPalette::Active, QPalette::Midlight },           // 22 3D light
    { QPalette::Active, QPalette::ToolTipText },        // 23 tooltip text
    { QPalette::Active, QPalette::ToolTipBase },        // 24 tooltip background
    None,                                               // 25
    { QPalette::Active, QPalette::Link },               // 26 hot-tracked item
    { QPalette::Active, QPalette::Highlight },          // 27 active caption gradient
    { QPalette::Inactive, QPalette::Highlight },        // 28 inactive caption gradient
    { QPalette::Active, QPalette::Highlight },          // 29 menu highlight
    { QPalette::Active, QPalette::Window },             // 30 menu bar
} };

}

std::optional<QColor> PaletteSystemColor(const QPalette& palette, int index)
{
    if (index < 0 || index >= static_cast<int>(Roles.size()) || Roles[static_cast<size_t>(index)].role == QPalette::NColorRoles)
        return std::nullopt;
    const PaletteEntry& entry = Roles[static_cast<size_t>(index)];
    return palette.color(entry.group, entry.role);
}

QColor ColorFromOle(const QPalette& palette, uint color)
{
    if ((color >> 24) == 0x80) {
        std::optional<QColor> system = (color & 0x00FFFF00u) == 0 ? PaletteSystemColor(palette, static_cast<int>(color & 0xFF)) : std::nullopt;
        return system ? system->toRgb() : QColor(Qt::black);
    }
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

uint OleFromColor(const QColor& color)
{
    QColor rgb = color.toRgb();
    return static_cast<uint>(rgb.red()) | static_cast<uint>(rgb.green()) << 8 | static_cast<uint>(rgb.blue()) << 16;
}

}
