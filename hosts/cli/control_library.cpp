/*
 * Finds the control library beside the running program, describes it for use without a registry
 * entry, and registers or unregisters a library by calling its own exports. BuildTreeLibrary
 * supplies the path that UnregisteredControl puts into its record. CallRegistrationExport checks
 * the file, loads it, calls one export and unloads it, and turns to the registry only to explain a
 * failure. SkippedRegistryEntries reads the registry separately, so it reflects a registration
 * only when called afterwards.
 */
#include "hosts/cli/control_library.h"

#include "framework/checked_file.h"
#include "framework/com/class_loader.h"
#include "hosts/core/failure.h"
#include "vandrel/Vandrel.h"

#include <dlfcn.h>

#include <system_error>

namespace vandrel::cli {

using namespace vandrel::com;

std::filesystem::path BuildTreeLibrary()
{
    std::error_code error;
    // The link names the running executable itself, so the result depends neither on the working
    // directory nor on how the program was started.
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return std::filesystem::weakly_canonical(executable.parent_path() / ".." / "lib" / "Vandrel.ocx", error);
}

ClassRegistration UnregisteredControl()
{
    ClassRegistration registration;
    registration.progId = vandrel::ProgId;
    registration.classId = vandrel::CLSID_UserControl1;
    registration.library = BuildTreeLibrary().string();
    registration.eventInterface = vandrel::DIID___UserControl1;
    return registration;
}

Result<void> CallRegistrationExport(const std::filesystem::path& library, bool registering)
{
    std::error_code error;
    // The outer call reuses the error variable, so a failed absolute() is caught by the test for
    // an empty path.
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(library, error), error);
    if (error || path.empty())
        return Failure { "cannot resolve " + library.string() };
    // dlopen would wait on a FIFO for a writer.
    if (std::string reason = framework::CheckReadableRegularFile(path); !reason.empty())
        return Failure { "cannot load " + path.string() + ": " + reason };
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        return Failure { "cannot load " + path.string() + ": " + (reason ? reason : "unknown error") };
    }
    const char* name = registering ? "DllRegisterServer" : "DllUnregisterServer";
    auto entry = reinterpret_cast<DllRegisterServerFunction>(::dlsym(handle, name));
    // The placeholder status is not reported: a missing export gets its own message below. Both
    // outcomes are plain values, so they outlive the unloading.
    HRESULT status = entry ? entry() : E_NOTIMPL;
    ::dlclose(handle);
    if (!entry)
        return Failure { path.string() + " does not export " + name };
    if (FAILED(status)) {
        // The library answers only a status; the registry it writes says why.
        std::string why;
        auto registry = DefaultRegistryPath();
        if (!registry)
            why = ": " + registry.Error();
        else if (auto checked = CheckRegistryUpdate(registry.Value()); !checked)
            why = ": " + checked.Error();
        return Failure { std::string(name) + " of " + path.string() + " failed: " + container::StatusText(status) + why };
    }
    return {};
}

std::vector<std::string> SkippedRegistryEntries()
{
    // With no registry path, or a registry that does not load, there is nothing to list, so the
    // result is empty and no error is raised.
    auto path = DefaultRegistryPath();
    if (!path)
        return {};
    auto registry = Registry::Load(path.Value(), BadEntries::Skipped);
    return registry ? registry->Skipped() : std::vector<std::string> {};
}

}
