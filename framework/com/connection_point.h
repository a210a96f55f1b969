#pragma once

// Outgoing interfaces: the connection points through which an object calls
// the sinks its container advised, for events (dispatch sinks) and for
// property-change notification (IPropertyNotifySink).
//
// A connection point lives inside its owner object and shares the owner's
// reference count. Sinks may advise and unadvise at any time, also from
// inside a call the connection point is making: every raise works on a
// snapshot and skips sinks unadvised meanwhile. A sink advised during a
// raise is first called by the next one. Raise and notify must not be called
// from the owner's destructor: they hold a reference to the owner while the
// sinks run.

#include "framework/com/com_ptr.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vandrel::com {

template<typename Sink>
class ConnectionPoint : public IConnectionPoint {
public:
    // `iid` is the outgoing interface; a dispatch sink may also answer only
    // IID_IDispatch, as scripting clients' sinks do.
    ConnectionPoint(IUnknown& owner, const IID& iid)
        : m_owner(owner)
        , m_iid(iid)
    {
    }
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    ~ConnectionPoint() = default;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (!(iid == IID_IUnknown || iid == IID_IConnectionPoint)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_owner.AddRef(); }
    ULONG Release() override { return m_owner.Release(); }

    HRESULT GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_iid;
        return S_OK;
    }

    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        if (!container)
            return E_POINTER;
        return m_owner.QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
    }

    HRESULT Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!cookie)
            return E_POINTER;
        *cookie = 0;
        if (!sink)
            return E_POINTER;
        if (m_closed)
            return E_UNEXPECTED;
        void* answer = nullptr;
        if (FAILED(sink->QueryInterface(m_iid, &answer))) {
            if constexpr (std::is_same_v<Sink, IDispatch>) {
                if (FAILED(sink->QueryInterface(IID_IDispatch, &answer)))
                    return CONNECT_E_CANNOTCONNECT;
            } else {
                return CONNECT_E_CANNOTCONNECT;
            }
        }
        if (++m_lastCookie == 0)
            ++m_lastCookie;
        m_connections.emplace_back(m_lastCookie, ComPtr<Sink>::Adopt(static_cast<Sink*>(answer)));
        *cookie = m_lastCookie;
        return S_OK;
    }

    HRESULT Unadvise(DWORD cookie) override
    {
        for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
            if (it->first == cookie) {
                // Released after the erase: the sink's Release may call us again.
                ComPtr<Sink> sink = std::move(it->second);
                m_connections.erase(it);
                return S_OK;
            }
        }
        return CONNECT_E_NOCONNECTION;
    }

    // Enumeration is not offered; containers find their sinks by cookie.
    HRESULT EnumConnections(IEnumConnections** connections) override
    {
        if (connections)
            *connections = nullptr;
        return E_NOTIMPL;
    }

    size_t ConnectionCount() const { return m_connections.size(); }

    // Releases every sink, as an owner does when it closes.
    void DisconnectAll()
    {
        auto connections = std::move(m_connections);
        m_connections.clear();
    }

    // Takes no more sinks (Advise fails with E_UNEXPECTED), as an owner that
    // is going says first: what it releases then may call back and advise.
    void Close() { m_closed = true; }

protected:
    // Calls `call` with each sink advised now that is still advised when its
    // turn comes, keeping the owner alive throughout.
    // The snapshot sits on the stack while the sinks are few, so an event
    // raised on every mouse move does not allocate.
    template<typename Call>
    void ForEachSink(Call&& call)
    {
        ComPtr<IUnknown> owner(&m_owner);
        std::array<Connection, InlineSnapshot> inlineSnapshot;
        std::vector<Connection> heapSnapshot;
        std::span<Connection> snapshot;
        if (m_connections.size() <= InlineSnapshot) {
            std::copy(m_connections.begin(), m_connections.end(), inlineSnapshot.begin());
            snapshot = std::span<Connection>(inlineSnapshot.data(), m_connections.size());
        } else {
            heapSnapshot = m_connections;
            snapshot = heapSnapshot;
        }
        for (auto& [cookie, sink] : snapshot) {
            if (IsConnected(cookie))
                call(sink.Get());
        }
    }

private:
    bool IsConnected(DWORD cookie) const
    {
        for (const auto& connection : m_connections) {
            if (connection.first == cookie)
                return true;
        }
        return false;
    }

    using Connection = std::pair<DWORD, ComPtr<Sink>>;
    static constexpr size_t InlineSnapshot = 4;

    IUnknown& m_owner;
    IID m_iid;
    std::vector<Connection> m_connections;
    DWORD m_lastCookie = 0;
    bool m_closed = false;
};

// The source of an object's events: dispatch sinks called by DISPID.
class EventConnectionPoint final : public ConnectionPoint<IDispatch> {
public:
    using ConnectionPoint::ConnectionPoint;

    // Invokes `member` (DISPATCH_METHOD) on every sink with `arguments`,
    // given first to last; the sinks receive them last to first, as
    // DISPPARAMS orders them. Pass VT_BYREF arguments (IntegerReference,
    // SingleReference ...) to receive what a handler assigns. Each sink gets
    // the caller's arguments afresh; what a sink returns, fails or raises is
    // not reported. Returns when every sink has run.
    void Raise(DISPID member, std::span<const VARIANT> arguments);
    void Raise(DISPID member, std::initializer_list<VARIANT> arguments)
    {
        Raise(member, std::span<const VARIANT>(arguments.begin(), arguments.size()));
    }
};

class PropertyNotifyConnectionPoint final : public ConnectionPoint<IPropertyNotifySink> {
public:
    PropertyNotifyConnectionPoint(IUnknown& owner)
        : ConnectionPoint(owner, IID_IPropertyNotifySink)
    {
    }

    void Changed(DISPID property);
    // False when a sink vetoes the change (OnRequestEdit returned S_FALSE).
    bool RequestEdit(DISPID property);
};

// IConnectionPointContainer::FindConnectionPoint over an object's points:
// CONNECT_E_NOCONNECTION for an interface none of them serves.
HRESULT FindConnectionPoint(std::initializer_list<IConnectionPoint*> points, const IID& iid,
    IConnectionPoint** point);

}
