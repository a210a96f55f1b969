#pragma once

// The system colours 0x800000nn as a Qt palette shows them: the container's
// ambient colours, so that the control follows the application's theme.

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

namespace vandrel::qt {

// The palette's colour for system colour `index` (the nn); nothing for an
// index no role stands for.
std::optional<QColor> PaletteSystemColor(const QPalette&, int index);

// The classic name of system colour `color` (0x80000008: "Window text");
// empty for any other colour.
QString SystemColorName(uint color);

// An OLE colour (0x00BBGGRR, or a system colour resolved with the palette)
// as a QColor; black for a system colour without a role, as the control
// draws it.
QColor ColorFromOle(const QPalette&, uint color);
// A valid QColor as 0x00BBGGRR; alpha is dropped.
uint OleFromColor(const QColor&);

}
