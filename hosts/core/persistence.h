#pragma once

// The control's settings through its IPersistPropertyBag: a fresh start,
// and settings entries handed over in a bag or taken back from one.

#include "hosts/core/failure.h"
#include "hosts/core/settings_file.h"

#include "framework/com/interfaces.h"

#include <optional>

namespace vandrel::container {

std::optional<ControlError> InitNew(vandrel::com::IPersistPropertyBag&);

// The control reads `entries` from a bag; the first error it reports (to
// the bag's error log, or as the status of Load) fails it as "Load: ...".
// A name with a NUL in it is refused (E_INVALIDARG) before the control sees
// any entry.
std::optional<ControlError> LoadSettings(vandrel::com::IPersistPropertyBag&, const SettingsEntries& entries);

// The entries the control writes into a fresh bag, in its order.
std::optional<ControlError> SaveSettings(vandrel::com::IPersistPropertyBag&, SettingsEntries& entries);

}
