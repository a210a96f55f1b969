// What a library's exports forward to: class objects, and writing and
// removing its registration.

#include "framework/com/server.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <new>

namespace vandrel::com {

// Searches the classes in order and builds a new factory per call. The out pointer is nulled
// first, so it is null when no class matches or memory runs out.
HRESULT DllGetClassObjectFor(const ServerRegistration& server, const CLSID& classId, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ServerClass& serverClass : server.classes) {
        // An entry without a create function is passed over, so asking for it ends in
        // CLASS_E_CLASSNOTAVAILABLE.
        if (serverClass.classId == classId && serverClass.create) {
            auto* factory = new (std::nothrow) ClassFactory(serverClass.create);
            if (!factory)
                return E_OUTOFMEMORY;
            HRESULT result = factory->QueryInterface(iid, object);
            // Gives up the reference held since construction. On success the caller's reference
            // from QueryInterface keeps the factory alive; if the interface was refused, nothing
            // else holds it.
            factory->Release();
            return result;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

// Asks the dynamic loader which file is mapped at the address, so any function or object inside
// the library will do as the argument.
Result<std::string> ModulePath(const void* address)
{
    Dl_info info {};
    if (!::dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return Failure { "cannot tell which library holds the address" };
    // The name is as the library was loaded, possibly relative.
    char resolved[PATH_MAX];
    // realpath makes the name absolute and resolves symbolic links, and fails if the file can no
    // longer be reached under the loaded name.
    if (!::realpath(info.dli_fname, resolved))
        return Failure { std::string("cannot resolve the path of ") + info.dli_fname };
    return std::string(resolved);
}

namespace {

// Lists the ids that RegisterServer writes and UnregisterServer removes. A new kind of registered
// entry needs its id added here, or neither function would pass it to Unregister.
std::vector<GUID> Identifiers(const ServerRegistration& server)
{
    std::vector<GUID> ids { server.typeLibraryId };
    for (const auto& serverClass : server.classes)
        ids.push_back(serverClass.classId);
    for (const auto& serverInterface : server.interfaces)
        ids.push_back(serverInterface.id);
    return ids;
}

}

// All steps run inside one UpdateRegistry callback. The first failure ends it and is returned to
// UpdateRegistry with its message; later entries are then not attempted.
Result<void> RegisterServer(const ServerRegistration& server, const std::string& libraryPath,
    const std::filesystem::path& registryPath)
{
    return UpdateRegistry(registryPath, [&](Registry& registry) -> Result<void> {
        // A new version of the library replaces every entry the old one wrote.
        registry.Unregister(libraryPath, Identifiers(server));
        auto result = registry.RegisterTypeLibrary({ server.typeLibraryId, server.typeLibraryVersion,
            server.projectName, libraryPath });
        if (!result)
            return result;
        // Interfaces and classes both carry the id and version of the type library registered just
        // above.
        for (const auto& serverInterface : server.interfaces) {
            result = registry.RegisterInterface({ serverInterface.id, serverInterface.name, server.typeLibraryId,
                server.typeLibraryVersion, libraryPath });
            if (!result)
                return result;
        }
        for (const auto& serverClass : server.classes) {
            result = registry.RegisterClass(ClassRegistrationOf(server, serverClass, libraryPath));
            if (!result)
                return result;
        }
        return {};
    });
}

Result<void> UnregisterServer(const ServerRegistration& server, const std::string& libraryPath,
    const std::filesystem::path& registryPath)
{
    // The callback itself reports no failure, so an error from this function comes from
    // UpdateRegistry.
    return UpdateRegistry(registryPath, [&](Registry& registry) -> Result<void> {
        registry.Unregister(libraryPath, Identifiers(server));
        return {};
    });
}

namespace {

// Shared body of the two exports: finds the library's path and the default registry, then runs
// `action`, which must take the same arguments as RegisterServer.
template<typename Action>
HRESULT ForwardRegistration(const ServerRegistration& server, const void* addressInLibrary, Action action)
{
    // The callers are reached through C exports, where an exception must not escape, so each one
    // is turned into an HRESULT.
    try {
        auto library = ModulePath(addressInLibrary);
        auto registry = DefaultRegistryPath();
        if (!library || !registry)
            return SELFREG_E_CLASS;
        // The result converts to true on success. Its error text is dropped, because an HRESULT
        // has no room for it.
        return action(server, library.Value(), registry.Value()) ? S_OK : SELFREG_E_CLASS;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}

HRESULT DllRegisterServerFor(const ServerRegistration& server, const void* addressInLibrary)
{
    return ForwardRegistration(server, addressInLibrary, RegisterServer);
}

HRESULT DllUnregisterServerFor(const ServerRegistration& server, const void* addressInLibrary)
{
    return ForwardRegistration(server, addressInLibrary, UnregisterServer);
}

}
