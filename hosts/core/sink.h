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
framework::com::HRESULT GuardedCall(Call&& call) noexcept
{
    try {
        call();
        return framework::com::S_OK;
    } catch (const std::bad_alloc&) {
        return framework::com::E_OUTOFMEMORY;
    } catch (...) {
        return framework::com::E_FAIL;
    }
}

// Object<Interfaces...> for a sink whose Interfaces include IDispatch: a
// sink has no type information of its own. GetIDsOfNames and Invoke remain
// the sink's.
template<typename... Interfaces>
class EventSinkObject : public framework::com::Object<Interfaces...> {
public:
    framework::com::HRESULT GetTypeInfoCount(framework::com::UINT* count) override
    {
        if (!count)
            return framework::com::E_POINTER;
        *count = 0;
        return framework::com::S_OK;
    }
    framework::com::HRESULT GetTypeInfo(framework::com::UINT, framework::com::LCID,
        framework::com::ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return framework::com::E_NOTIMPL;
    }
};

}
