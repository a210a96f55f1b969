#pragma once

// A control's saved settings as a file: a JSON object of property name to
// number, the same shape the control's own JSON bag uses. The file is
// untrusted: reading checks its size and shape and says what is wrong.

#include "framework/com/property_bag.h"

#include <QString>

namespace vandrel::qt {

// A dozen numbers; a file this long is not a settings file.
inline constexpr qint64 MaxSettingsFileBytes = qint64(1) << 20;

// Writes every entry of `bag`; false and `error` when the file cannot be
// written or an entry is not a number.
bool WriteSettingsFile(const QString& path, const vandrel::com::MemoryPropertyBag& bag, QString& error);

// Fills `bag` from the file: whole numbers that fit 32 bits as VT_I4, other
// numbers as VT_R8, true and false as automation booleans.
bool ReadSettingsFile(const QString& path, vandrel::com::IPropertyBag& bag, QString& error);

}
