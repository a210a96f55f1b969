#pragma once

// What every object a container hands to its control needs: a guard so that
// nothing the container's code throws crosses into the control, and the
// IDispatch stubs of an event sink.

#include "framework/com/object.h"

#include <new>

namespace vandrel::container {

// Runs a container's callback so that nothing it throws crosses into the
// control, whose code cannot unwind it.
template<typename Call>
vandrel::com::HRESULT GuardedCall(Call&& call) noexcept
{
    try {
        call();
        return vandrel::com::S_OK;
    } catch (const std::bad_alloc&) {
        return vandrel::com::E_OUTOFMEMORY;
    } catch (...) {
        return vandrel::com::E_FAIL;
    }
}

// Object<Interfaces...> for a sink whose Interfaces include IDispatch: a
// sink has no type information of its own. GetIDsOfNames and Invoke remain
// the sink's.
template<typename... Interfaces>
class EventSinkObject : public vandrel::com::Object<Interfaces...> {
public:
    vandrel::com::HRESULT GetTypeInfoCount(vandrel::com::UINT* count) override
    {
        if (!count)
            return vandrel::com::E_POINTER;
        *count = 0;
        return vandrel::com::S_OK;
    }
    vandrel::com::HRESULT GetTypeInfo(vandrel::com::UINT, vandrel::com::LCID,
        vandrel::com::ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return vandrel::com::E_NOTIMPL;
    }
};

}
