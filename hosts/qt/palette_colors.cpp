/*
 * Translates between OLE colour numbers and Qt colours. A number whose top byte is 0x80 names a
 * system colour by index, and a constant table gives that index a palette group, a role and a
 * name; other numbers carry red, green and blue in their low three bytes. OleFromColor() produces
 * plain RGB, so a system colour does not survive the way there and back. The caller passes the
 * palette each time and nothing is cached, so a changed theme takes effect at the next call.
 */
#include "hosts/qt/palette_colors.h"

#include <array>

namespace vandrel::qt {

namespace {

// An index without a colour needs both marks, the role NColorRoles and a null name:
// PaletteSystemColor() tests the first, SystemColorName() the second.
struct PaletteEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    const char* name;
};

// By index of the classic system palette. The button face is the colour of
// dialogs and panels there, so it takes Qt's window colour; window (5) is
// the background of text fields, Qt's base. 25 stands for no colour. The
// names are the classic ones, as a host shows a system colour.
constexpr PaletteEntry None { QPalette::Active, QPalette::NColorRoles, nullptr };
// The position is the index, so entries cannot be reordered or dropped. An entry missing at the
// end would still compile, but zero-filled, which is a real role and not None.
constexpr std::array<PaletteEntry, 31> Roles { {
    { QPalette::Active, QPalette::Button, "Scroll bar" },                        // 0
    { QPalette::Active, QPalette::Window, "Desktop" },                           // 1
    { QPalette::Active, QPalette::Highlight, "Active caption" },                 // 2
    { QPalette::Inactive, QPalette::Highlight, "Inactive caption" },             // 3
    { QPalette::Active, QPalette::Window, "Menu" },                              // 4
    { QPalette::Active, QPalette::Base, "Window" },                              // 5
    { QPalette::Active, QPalette::Shadow, "Window frame" },                      // 6
    { QPalette::Active, QPalette::WindowText, "Menu text" },                     // 7
    { QPalette::Active, QPalette::Text, "Window text" },                         // 8
    { QPalette::Active, QPalette::HighlightedText, "Caption text" },             // 9
    { QPalette::Active, QPalette::Button, "Active border" },                     // 10
    { QPalette::Inactive, QPalette::Button, "Inactive border" },                 // 11
    { QPalette::Active, QPalette::Dark, "Application workspace" },               // 12
    { QPalette::Active, QPalette::Highlight, "Highlight" },                      // 13
    { QPalette::Active, QPalette::HighlightedText, "Highlighted text" },         // 14
    { QPalette::Active, QPalette::Window, "Button face" },                       // 15
    { QPalette::Active, QPalette::Dark, "Button shadow" },                       // 16
    { QPalette::Disabled, QPalette::Text, "Grey text" },                         // 17
    { QPalette::Active, QPalette::WindowText, "Button text" },                   // 18
    { QPalette::Inactive, QPalette::HighlightedText, "Inactive caption text" },  // 19
    { QPalette::Active, QPalette::Light, "Button highlight" },                   // 20
    { QPalette::Active, QPalette::Shadow, "Dark 3D shadow" },                    // 21
    { QPalette::Active, QPalette::Midlight, "3D light" },                        // 22
    { QPalette::Active, QPalette::ToolTipText, "Tooltip text" },                 // 23
    { QPalette::Active, QPalette::ToolTipBase, "Tooltip background" },           // 24
    None,                                                                        // 25
    { QPalette::Active, QPalette::Link, "Hot-tracked item" },                    // 26
    { QPalette::Active, QPalette::Highlight, "Active caption gradient" },        // 27
    { QPalette::Inactive, QPalette::Highlight, "Inactive caption gradient" },    // 28
    { QPalette::Active, QPalette::Highlight, "Menu highlight" },                 // 29
    { QPalette::Active, QPalette::Window, "Menu bar" },                          // 30
} };

}

std::optional<QColor> PaletteSystemColor(const QPalette& palette, int index)
{
    // The range is tested first because it guards the table access after it. NColorRoles is a
    // count, not a role, and must not reach the palette.
    if (index < 0 || index >= static_cast<int>(Roles.size()) || Roles[static_cast<size_t>(index)].role == QPalette::NColorRoles)
        return std::nullopt;
    const PaletteEntry& entry = Roles[static_cast<size_t>(index)];
    return palette.color(entry.group, entry.role);
}

QString SystemColorName(uint color)
{
    // The two middle bytes have to be zero as well: 0x80000008 gives index 8, while 0x80010008 has
    // no name.
    if ((color >> 24) != 0x80 || (color & 0x00FFFF00u) != 0)
        return {};
    // A byte reaches 255 but the table ends at 30, hence the size test before the lookup.
    const size_t index = color & 0xFF;
    return index < Roles.size() && Roles[index].name ? QString::fromLatin1(Roles[index].name) : QString();
}

QColor ColorFromOle(const QPalette& palette, uint color)
{
    // A malformed system colour is not read as RGB: 0x80010008 comes out black, and so does
    // 0x80000019, index 25.
    if ((color >> 24) == 0x80) {
        std::optional<QColor> system = (color & 0x00FFFF00u) == 0 ? PaletteSystemColor(palette, static_cast<int>(color & 0xFF)) : std::nullopt;
        return system ? system->toRgb() : QColor(Qt::black);
    }
    // The top byte is ignored here, so 0x020080FF gives the same (255, 128, 0) as 0x000080FF.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

uint OleFromColor(const QColor& color)
{
    // The colour may be held in another model such as HSV, so it is converted once before its
    // parts are taken. (90, 160, 255) becomes 0x00FFA05A.
    QColor rgb = color.toRgb();
    return static_cast<uint>(rgb.red()) | static_cast<uint>(rgb.green()) << 8 | static_cast<uint>(rgb.blue()) << 16;
}

}
