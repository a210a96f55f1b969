#pragma once

// The container's side of embedding a control, shared by the hosts: the
// interfaces it holds and the order it lets go of them in, property calls
// through IDispatch, and the guard and stubs its sinks need. Which of the
// control's interfaces are required, and how a failure is reported, stays
// the host's choice.

#include "framework/com/com_ptr.h"
#include "framework/com/embedding.h"
#include "framework/com/interfaces.h"
#include "framework/com/object.h"
#include "framework/com/variant.h"

#include <new>

namespace vandrel::com {

// Runs a container's callback so that nothing it throws crosses into the
// control, whose code cannot unwind it.
template<typename Call>
HRESULT GuardedCall(Call&& call) noexcept
{
    try {
        call();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Object<Interfaces...> for a sink whose Interfaces include IDispatch: a
// sink has no type information of its own. GetIDsOfNames and Invoke remain
// the sink's.
template<typename... Interfaces>
class EventSinkObject : public Object<Interfaces...> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
};

// A property through IDispatch::Invoke. Put passes a copy of the value, so
// a control that disturbs its argument cannot free the caller's; a failing
// copy is returned as such. `exception` may be null; the caller frees what
// the control put there.
HRESULT PutProperty(IDispatch&, DISPID, const VARIANT& value, EXCEPINFO* exception);
HRESULT GetProperty(IDispatch&, DISPID, VARIANT* result, EXCEPINFO* exception);

// One of the control's connection points and the cookie of the sink advised
// there.
class Advice {
public:
    HRESULT Find(IConnectionPointContainer& points, const IID& iid)
    {
        return points.FindConnectionPoint(iid, m_point.Put());
    }
    HRESULT Advise(IUnknown* sink);
    void Unadvise() noexcept;
    void Reset() noexcept { m_point.Reset(); }

private:
    ComPtr<IConnectionPoint> m_point;
    DWORD m_cookie = 0;
};

// The control as its container holds it. The host fills the pointers it
// needs, sites the control and advises its sinks; Close undoes that.
struct ControlConnection {
    ControlConnection() = default;
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;
    ~ControlConnection() { Close(); }

    // Unadvised and unsited before the last reference goes, so the control
    // is destroyed on Release and not left holding the container. A host
    // whose site outlives the control detaches it between the two.
    void Disconnect() noexcept;
    void Release() noexcept;
    void Close() noexcept
    {
        Disconnect();
        Release();
    }

    ComPtr<IUnknown> control;
    ComPtr<IEmbeddedControl> embedded;
    ComPtr<IDispatch> dispatch;
    ComPtr<IPersistPropertyBag> persist;
    Advice events;
    Advice notify;
};

}
