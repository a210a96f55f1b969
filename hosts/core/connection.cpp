/*
 * Advises sinks at the control's connection points and tears a connection down in two phases:
 * Disconnect ends the callbacks while the interfaces are still held, then Release drops them,
 * `control` last.
 */
#include "hosts/core/connection.h"

#include <utility>

namespace vandrel::container {

using namespace vandrel::com;

HRESULT Advice::Advise(IUnknown* sink)
{
    if (!m_point)
        return E_UNEXPECTED;
    return m_point->Advise(sink, &m_cookie);
}

void Advice::Unadvise() noexcept
{
    // A zero cookie stands for no advised sink, so a repeated call does nothing.
    if (m_point && m_cookie)
        m_point->Unadvise(m_cookie);
    m_cookie = 0;
}

void ControlConnection::Disconnect() noexcept
{
    events.Unadvise();
    editingEvents.Unadvise();
    notify.Unadvise();
    if (embedded)
        embedded->SetSite(nullptr);
    if (site)
        site->Detach();
}

void ControlConnection::Release() noexcept
{
    events.Reset();
    editingEvents.Reset();
    notify.Reset();
    input.Reset();
    damage.Reset();
    persist.Reset();
    dispatch.Reset();
    embedded.Reset();
    site.Reset();
    control.Reset();
}

void ControlConnection::Swap(ControlConnection& other) noexcept
{
    // The site moves with its control, so each control keeps reporting to the listener its site
    // was built with.
    std::swap(control, other.control);
    std::swap(embedded, other.embedded);
    std::swap(input, other.input);
    std::swap(damage, other.damage);
    std::swap(dispatch, other.dispatch);
    std::swap(persist, other.persist);
    std::swap(site, other.site);
    std::swap(events, other.events);
    std::swap(editingEvents, other.editingEvents);
    std::swap(notify, other.notify);
}

}
