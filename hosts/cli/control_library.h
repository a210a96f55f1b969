#pragma once

// Where the command-line container gets its control: the library that the
// registry names for Vandrel.UserControl1, or, when the class is not
// registered, the Vandrel.ocx of the build tree this program belongs to.

#include "framework/com/registry.h"
#include "framework/com/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::cli {

// <directory of the running executable>/../lib/Vandrel.ocx, made canonical
// as far as it exists. The build puts programs in bin/ and the library in
// lib/ beside it.
std::filesystem::path BuildTreeLibrary();

// The class as the build tree's library serves it, for when the registry
// does not name it.
vandrel::com::ClassRegistration UnregisteredControl();

// Loads `library` (made absolute; never handed to a shell), calls its
// DllRegisterServer or DllUnregisterServer and unloads it again. When the
// call fails, the message says why as far as the registry shows it.
vandrel::com::Result<void> CallRegistrationExport(const std::filesystem::path& library, bool registering);

// The entries of the registry that registration left as they were because
// they are not records, each named with why.
std::vector<std::string> SkippedRegistryEntries();

}
