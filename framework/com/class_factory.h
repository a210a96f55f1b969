#pragma once

// The class object that creates instances of one class, as DllGetClassObject
// hands it out.

#include "framework/com/object.h"

#include <new>

namespace vandrel::com {

// Creates an instance and answers `iid` on it; *object is null on failure.
using CreateFunction = HRESULT (*)(const IID& iid, void** object);

// A CreateFunction for a default-constructible Object class. A construction
// that throws gives E_OUTOFMEMORY or E_FAIL, never an exception.
template<typename T>
HRESULT CreateInstanceOf(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    try {
        ComPtr<T> instance = MakeObject<T>();
        return instance->QueryInterface(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

class ClassFactory final : public Object<IClassFactory> {
public:
    explicit ClassFactory(CreateFunction create)
        : m_create(create)
    {
    }

    // No aggregation: a non-null outer gives CLASS_E_NOAGGREGATION.
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    CreateFunction m_create;
};

}
