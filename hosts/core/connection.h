#pragma once

// The control as its container holds it: the interfaces it uses, the site it
// gave the control, the sinks it advised, and the order it lets go of them in.

#include "framework/com/com_ptr.h"
#include "framework/com/embedding.h"
#include "framework/com/interfaces.h"
#include "hosts/core/control_site.h"

namespace vandrel::container {

// One of the control's connection points and the cookie of the sink advised
// there.
class Advice {
public:
    vandrel::com::HRESULT Find(vandrel::com::IConnectionPointContainer& points, const vandrel::com::IID& iid)
    {
        return points.FindConnectionPoint(iid, m_point.Put());
    }
    vandrel::com::HRESULT Advise(vandrel::com::IUnknown* sink);
    void Unadvise() noexcept;
    void Reset() noexcept { m_point.Reset(); }

private:
    vandrel::com::ComPtr<vandrel::com::IConnectionPoint> m_point;
    vandrel::com::DWORD m_cookie = 0;
};

struct ControlConnection {
    ControlConnection() = default;
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;
    ~ControlConnection() { Close(); }

    // Unadvised, unsited and the site detached before the last reference
    // goes, so the control is destroyed on Release, is not left holding the
    // container, and reaches nobody if it keeps the site a little longer.
    void Disconnect() noexcept;
    void Release() noexcept;
    void Close() noexcept
    {
        Disconnect();
        Release();
    }
    // Trades controls with `other`: a container builds a new control in a
    // connection of its own and takes it only once it works.
    void Swap(ControlConnection& other) noexcept;

    vandrel::com::ComPtr<vandrel::com::IUnknown> control;
    vandrel::com::ComPtr<vandrel::com::IEmbeddedControl> embedded;
    // Wheel, key and focus input, where the control takes them.
    vandrel::com::ComPtr<vandrel::com::IEmbeddedControl2> input;
    // Drawing only what changed, where the control offers it.
    vandrel::com::ComPtr<vandrel::com::IEmbeddedControlDamage> damage;
    vandrel::com::ComPtr<vandrel::com::IDispatch> dispatch;
    vandrel::com::ComPtr<vandrel::com::IPersistPropertyBag> persist;
    vandrel::com::ComPtr<ControlSite> site;
    Advice events;
    Advice editingEvents;
    Advice notify;
};

}
