#pragma once

// The library side of class loading: a library describes itself once in a
// ServerRegistration, and its four exports forward to the framework:
//
//   extern "C" VANDREL_EXPORT HRESULT DllGetClassObject(const CLSID& c, const IID& i, void** o)
//   { return DllGetClassObjectFor(Registration(), c, i, o); }
//   extern "C" VANDREL_EXPORT HRESULT DllCanUnloadNow() { return Module::CanUnloadNow(); }
//   extern "C" VANDREL_EXPORT HRESULT DllRegisterServer()
//   { return DllRegisterServerFor(Registration(), reinterpret_cast<const void*>(&DllRegisterServer)); }
//   extern "C" VANDREL_EXPORT HRESULT DllUnregisterServer() { ...DllUnregisterServerFor... }
//
// Registration writes the type library, the interfaces and the classes to
// the registry under the library's own absolute path; unregistration removes
// exactly those entries.

#include "framework/com/class_factory.h"
#include "framework/com/registry.h"
#include "framework/com/result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::com {

// What a library tells about its build: its version record, which
// containers may show.
struct VersionRecord {
    std::string fileVersion {};  // "1.0.0.0"
    std::string productVersion {};
    std::string productName {};
    std::string fileDescription {};
    std::string companyName {};
    std::string legalCopyright {};
};

struct ServerClass {
    std::string name {};  // the ProgID is "<project name>.<name>"
    CLSID classId {};
    IID defaultInterface {};
    IID eventInterface {};
    bool hasEvents = false;
    std::string threadingModel = "Apartment";
    std::string kind = "control";
    uint32_t miscStatus = 0;
    int32_t toolboxBitmap = 0;
    CreateFunction create = nullptr;
};

struct ServerInterface {
    IID id {};
    std::string name {};
};

struct ServerRegistration {
    std::string projectName {};
    std::string description {};
    std::string helpDirectory {};  // empty: none
    GUID typeLibraryId {};
    Version typeLibraryVersion {};
    std::vector<ServerClass> classes {};
    std::vector<ServerInterface> interfaces {};
    VersionRecord version {};
};

// What the registry keeps of a class of `server` in `library`.
inline ClassRegistration ClassRegistrationOf(const ServerRegistration& server, const ServerClass& serverClass, const std::string& library)
{
    ClassRegistration registration;
    registration.progId = server.projectName + "." + serverClass.name;
    registration.classId = serverClass.classId;
    registration.library = library;
    registration.threadingModel = serverClass.threadingModel;
    registration.kind = serverClass.kind;
    registration.miscStatus = serverClass.miscStatus;
    registration.toolboxBitmap = serverClass.toolboxBitmap;
    registration.defaultInterface = serverClass.defaultInterface;
    if (serverClass.hasEvents)
        registration.eventInterface = serverClass.eventInterface;
    registration.typeLibrary = server.typeLibraryId;
    registration.typeLibraryVersion = server.typeLibraryVersion;
    return registration;
}

// DllGetClassObject: a class object for a class of `server`, answering
// `iid`; CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT DllGetClassObjectFor(const ServerRegistration& server, const CLSID& classId, const IID& iid, void** object);

// The absolute path of the loaded file that contains `address`.
Result<std::string> ModulePath(const void* address);

Result<void> RegisterServer(const ServerRegistration&, const std::string& libraryPath,
    const std::filesystem::path& registryPath);
Result<void> UnregisterServer(const ServerRegistration&, const std::string& libraryPath,
    const std::filesystem::path& registryPath);

// DllRegisterServer / DllUnregisterServer: with the default registry and the
// path of the library containing `addressInLibrary`. SELFREG_E_CLASS when
// the registry cannot be written.
HRESULT DllRegisterServerFor(const ServerRegistration&, const void* addressInLibrary);
HRESULT DllUnregisterServerFor(const ServerRegistration&, const void* addressInLibrary);

}
