/*
 * Helpers for the side that hosts a control: they read and write its properties through
 * IDispatch::Invoke and undo the links made to it. An Advice pairs a connection point with the
 * cookie its Advise returned. Disconnect must come before Release, because it still needs the
 * embedded pointer that Release resets.
 */
#include "framework/com/container.h"

#include "framework/com/runtime.h"

namespace vandrel::com {

HRESULT PutProperty(IDispatch& dispatch, DISPID id, const VARIANT& value, EXCEPINFO* exception)
{
    Variant argument;
    HRESULT status = VariantCopy(&argument, &value);
    if (FAILED(status))
        return status;
    // IDispatch expects the new value of a property put as an argument named DISPID_PROPERTYPUT,
    // hence one argument and one name.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS parameters { &argument, &named, 1, 1 };
    UINT argumentError = 0;
    return dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &parameters, nullptr, exception,
        &argumentError);
}

HRESULT GetProperty(IDispatch& dispatch, DISPID id, VARIANT* result, EXCEPINFO* exception)
{
    DISPPARAMS none { nullptr, nullptr, 0, 0 };
    UINT argumentError = 0;
    return dispatch.Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, result, exception,
        &argumentError);
}

HRESULT Advice::Advise(IUnknown* sink)
{
    if (!m_point)
        return E_UNEXPECTED;
    return m_point->Advise(sink, &m_cookie);
}

void Advice::Unadvise() noexcept
{
    // Cookie 0 stands for not advised, a value ConnectionPoint never gives out on success.
    // Clearing it below makes a second Unadvise do nothing.
    if (m_point && m_cookie)
        m_point->Unadvise(m_cookie);
    m_cookie = 0;
}

void ControlConnection::Disconnect() noexcept
{
    // The sinks are unhooked before the site is cleared, so whatever the control does in SetSite
    // no longer reaches them through these connections.
    events.Unadvise();
    notify.Unadvise();
    if (embedded)
        embedded->SetSite(nullptr);
}

void ControlConnection::Release() noexcept
{
    events.Reset();
    notify.Reset();
    persist.Reset();
    dispatch.Reset();
    embedded.Reset();
    control.Reset();
}

}
