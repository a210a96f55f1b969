// The class object: creation without aggregation, and server locks.

#include "framework/com/class_factory.h"

namespace vandrel::com {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object)
{
    // Checked before the write below, so a refused aggregation still leaves the caller a null
    // pointer.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The create function answers iid itself, so its failure codes reach the caller unchanged.
    return m_create(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    // The lock goes to Module and leaves this factory's own state alone.
    if (lock)
        Module::Lock();
    else
        Module::Unlock();
    return S_OK;
}

}
