// Loading a registered class's library and creating instances through its
// class object.

#include "framework/com/class_loader.h"

#include "framework/checked_file.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace vandrel::com {

namespace {

// Keyed by the path string as given: two spellings of one file make two entries, each holding its
// own dlopen reference.
struct LoadedLibraries {
    std::mutex mutex;
    std::map<std::string, void*, std::less<>> handles;
};

LoadedLibraries& Libraries()
{
    static LoadedLibraries libraries;
    return libraries;
}

struct LinkedLibraries {
    std::mutex mutex;
    std::map<std::string, DllGetClassObjectFunction, std::less<>> entries;
};

// Built on first use, so a static initializer elsewhere can register a library before this file's
// own statics would exist.
LinkedLibraries& Linked()
{
    static LinkedLibraries linked;
    return linked;
}

// The linked library's entry, or null for one to load.
DllGetClassObjectFunction LinkedEntry(std::string_view path)
{
    // The function pointer is copied out and the lock dropped on return, so the entry later runs
    // without this mutex held.
    LinkedLibraries& linked = Linked();
    std::lock_guard lock(linked.mutex);
    auto it = linked.entries.find(path);
    return it == linked.entries.end() ? nullptr : it->second;
}

std::string Hex(HRESULT result)
{
    // The text needs 11 characters at most: "0x", eight digits and the terminator. The unsigned
    // cast prints a failure such as E_POINTER as 0x80004003 rather than as a negative number.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
    return text;
}

Result<void*> Load(const std::string& path)
{
    // A name without a slash would make dlopen search the system's library directories. An
    // embedded NUL would end the path early at c_str() while the map key kept all of it.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return Failure { "library path is not absolute: " + path };
    LoadedLibraries& libraries = Libraries();
    // Held across the lookup, the dlopen and the insert, so two threads asking for one path cannot
    // both load it. The mutex is not recursive: code run by dlopen, such as a library's
    // initializers, must not call back into the loader.
    std::lock_guard lock(libraries.mutex);
    if (auto it = libraries.handles.find(path); it != libraries.handles.end())
        return it->second;
    // dlopen would wait on a FIFO for a writer.
    if (std::string reason = framework::CheckReadableRegularFile(path); !reason.empty())
        return Failure { "cannot load " + path + ": " + reason };
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of at some later
    // call. RTLD_LOCAL keeps one library's symbols from resolving those of libraries loaded after
    // it.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading dlerror also clears it, so it is read once and kept; it may be null.
        const char* error = ::dlerror();
        return Failure { "cannot load " + path + ": " + (error ? error : "unknown error") };
    }
    libraries.handles.emplace(path, handle);
    return handle;
}

}

void RegisterLinkedLibrary(std::string_view path, DllGetClassObjectFunction getClassObject)
{
    LinkedLibraries& linked = Linked();
    std::lock_guard lock(linked.mutex);
    linked.entries.insert_or_assign(std::string(path), getClassObject);
}

Result<ComPtr<IClassFactory>> GetClassObject(const ClassRegistration& registration)
{
    // Linked libraries are asked first, so a registered entry wins over a file of the same path,
    // and its path need not be absolute because Load is not reached.
    DllGetClassObjectFunction entry = LinkedEntry(registration.library);
    if (!entry) {
        auto handle = Load(registration.library);
        if (!handle)
            return Failure { handle.Error() };
        entry = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle.Value(), "DllGetClassObject"));
    }
    if (!entry)
        return Failure { registration.library + " does not export DllGetClassObject" };
    ComPtr<IClassFactory> factory;
    HRESULT result = entry(registration.classId, IID_IClassFactory, factory.PutVoid());
    // A success code with a null factory counts as failure too; after S_OK the message then ends
    // in (0x00000000).
    if (FAILED(result) || !factory) {
        return Failure { registration.library + " has no class object for " + FormatGuid(registration.classId)
            + " (" + Hex(result) + ")" };
    }
    return factory;
}

Result<ComPtr<IUnknown>> CreateInstance(const Registry& registry, std::string_view name)
{
    auto registration = registry.FindClass(name);
    if (!registration)
        return Failure { "class not registered: " + std::string(name) + registry.SkippedNote() };
    auto factory = GetClassObject(*registration);
    if (!factory)
        return Failure { factory.Error() };
    ComPtr<IUnknown> instance;
    // The null outer asks for a standalone object. The factory reference is dropped on return, and
    // the instance alone goes to the caller.
    HRESULT result = factory.Value()->CreateInstance(nullptr, IID_IUnknown, instance.PutVoid());
    if (FAILED(result) || !instance)
        return Failure { "cannot create " + registration->progId + " (" + Hex(result) + ")" };
    return instance;
}

size_t FreeUnusedLibraries()
{
    LoadedLibraries& libraries = Libraries();
    std::lock_guard lock(libraries.mutex);
    size_t freed = 0;
    for (auto it = libraries.handles.begin(); it != libraries.handles.end();) {
        auto canUnload = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(it->second, "DllCanUnloadNow"));
        // Compared with S_OK exactly: S_FALSE, the answer of a library still in use, is also a
        // success code, and SUCCEEDED would unload code that live objects need.
        if (canUnload && canUnload() == S_OK) {
            ::dlclose(it->second);
            // erase returns the next entry, so the iterator is advanced by hand only when the
            // library stays.
            it = libraries.handles.erase(it);
            ++freed;
        } else {
            ++it;
        }
    }
    return freed;
}

bool IsLibraryLoaded(std::string_view path)
{
    // Consults only the dlopen handles; RegisterLinkedLibrary adds nothing to them.
    LoadedLibraries& libraries = Libraries();
    std::lock_guard lock(libraries.mutex);
    return libraries.handles.find(path) != libraries.handles.end();
}

}
