// The library's four exports, forwarding to the framework with the
// registration data.

#include "control/ocx/registration.h"
#include "framework/com/export.h"
#include "vandrel/Vandrel.h"

#include <new>

using namespace vandrel::com;

namespace {

// The registration data is built on first use; that may fail to allocate.
HRESULT StatusOfCurrentException()
{
    // Rethrows the exception being handled in order to sort it by type, so this may only be called
    // from inside a catch block; elsewhere the bare throw would end the process.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}

extern "C" {

VANDREL_EXPORT HRESULT DllCanUnloadNow()
{
    return Module::CanUnloadNow();
}

// No C++ exception may cross into a COM caller. On failure the out pointer is cleared, when there
// is one, and the exception becomes a status.
VANDREL_EXPORT HRESULT DllGetClassObject(const CLSID& classId, const IID& iid, void** object)
{
    try {
        return DllGetClassObjectFor(vandrel::ocx::Registration(), classId, iid, object);
    } catch (...) {
        if (object)
            *object = nullptr;
        return StatusOfCurrentException();
    }
}

// The export passes its own address along with the data, which gives the framework an address
// inside this library.
VANDREL_EXPORT HRESULT DllRegisterServer()
{
    try {
        return DllRegisterServerFor(vandrel::ocx::Registration(), reinterpret_cast<const void*>(&DllRegisterServer));
    } catch (...) {
        return StatusOfCurrentException();
    }
}

VANDREL_EXPORT HRESULT DllUnregisterServer()
{
    try {
        return DllUnregisterServerFor(vandrel::ocx::Registration(), reinterpret_cast<const void*>(&DllUnregisterServer));
    } catch (...) {
        return StatusOfCurrentException();
    }
}
}
