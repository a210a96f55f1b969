#pragma once

// Where the command-line container gets its control: the library that the
// registry names for Vandrel.UserControl1, or, when the class is not
// registered, the Vandrel.ocx of the build tree this program belongs to.

#include "framework/com/com_ptr.h"
#include "framework/com/result.h"

#include <filesystem>

namespace vandrel::cli {

// <directory of the running executable>/../lib/Vandrel.ocx, made canonical
// as far as it exists. The build puts programs in bin/ and the library in
// lib/ beside it.
std::filesystem::path BuildTreeLibrary();

// A new instance through the library's class object; raises a CliError
// (Output for a registry or library that cannot be read or loaded, the
// status for a failing class object).
vandrel::com::ComPtr<vandrel::com::IUnknown> CreateControl();

// Loads `library` (made absolute; never handed to a shell), calls its
// DllRegisterServer or DllUnregisterServer and unloads it again.
vandrel::com::Result<void> CallRegistrationExport(const std::filesystem::path& library, bool registering);

}
