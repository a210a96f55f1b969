#pragma once

// The container side of class loading: find a class in the registry, load
// its library and create an instance through the library's class object.
//
// A library is loaded once (dlopen RTLD_NOW | RTLD_LOCAL, from the absolute
// path the registry holds, never through a shell) and stays loaded until
// FreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK, that is
// no object, class object or lock of it is alive. A library without
// DllCanUnloadNow stays loaded for the life of the process.

#include "framework/com/com_ptr.h"
#include "framework/com/registry.h"
#include "framework/com/result.h"

#include <string_view>

namespace vandrel::com {

using DllGetClassObjectFunction = HRESULT (*)(const CLSID& classId, const IID& iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// A library linked into the program instead of loaded (where nothing can be
// loaded at run time, as in the browser): a registration whose library is
// `path` gets its class object from `getClassObject`, and nothing is
// loaded. Registering the path again replaces the function.
void RegisterLinkedLibrary(std::string_view path, DllGetClassObjectFunction getClassObject);

// The class object of a registered class.
Result<ComPtr<IClassFactory>> GetClassObject(const ClassRegistration&);

// Creates the class `name` (a ProgID or a braced class id) found in
// `registry`; the instance answers IUnknown.
Result<ComPtr<IUnknown>> CreateInstance(const Registry& registry, std::string_view name);

// Unloads the libraries that say they may be unloaded; returns how many.
size_t FreeUnusedLibraries();

// Whether the library at `path` is held loaded by the loader.
bool IsLibraryLoaded(std::string_view path);

}
