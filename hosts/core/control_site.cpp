/*
 * Receives the control's callbacks and passes them to the listener through Forward, which answers
 * S_OK without calling anyone once the site is detached. Events arrive at Invoke as a DISPID with
 * packed parameters; Raise unpacks these into the event's argument struct and calls the matching
 * handler. FindInterface lets the control's connection points reach this one object as an event
 * sink.
 */
#include "hosts/core/control_site.h"

#include "vandrel/Vandrel.h"

namespace vandrel::container {

using namespace vandrel::com;

HRESULT ControlSite::OnFrameDue()
{
    return Forward([&] { m_listener->OnFrameDue(); });
}

HRESULT ControlSite::OnPointerShapeChanged(LONG shape)
{
    return Forward([&] { m_listener->OnPointerShapeChanged(shape); });
}

HRESULT ControlSite::OnHandlerError(LONG number, LPCOLESTR description)
{
    return Forward([&] { m_listener->OnHandlerError(number, description ? std::u16string_view(description) : std::u16string_view()); });
}

HRESULT ControlSite::OnCollectInput()
{
    return Forward([&] { m_listener->OnCollectInput(); });
}

HRESULT ControlSite::GetSystemColor(LONG index, OLE_COLOR* color)
{
    if (!color)
        return E_POINTER;
    *color = 0;
    // Stays empty when the site is detached or the listener has no colour; both end in S_FALSE
    // with `color` at 0.
    std::optional<OLE_COLOR> answer;
    HRESULT status = Forward([&] { answer = m_listener->OnSystemColor(index); });
    if (FAILED(status))
        return status;
    if (!answer)
        return S_FALSE;
    *color = *answer;
    return S_OK;
}

HRESULT ControlSite::GetIDsOfNames(const IID&, LPOLESTR*, UINT count, LCID, DISPID* ids)
{
    if (ids) {
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
}

template<typename Arguments>
HRESULT ControlSite::Raise(DISPPARAMS& parameters, UINT* argumentError, void (SiteListener::*handler)(Arguments&))
{
    Arguments arguments;
    // Binding comes before Forward, so malformed parameters return their error even on a detached
    // site.
    HRESULT status = BindArguments(parameters, argumentError, arguments);
    if (FAILED(status))
        return status;
    return Forward([&] { (m_listener->*handler)(arguments); });
}

HRESULT ControlSite::Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
    EXCEPINFO*, UINT* argumentError)
{
    if (result)
        VariantInit(result);
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!parameters)
        return E_POINTER;
    switch (member) {
// Each event of the list becomes one case, from the same list that declares the listener's
// handlers.
#define VANDREL_CONTAINER_RAISE(Event, Dispid, ArgumentsOf) \
    case Dispid: \
        return Raise(*parameters, argumentError, &SiteListener::On##Event);
        VANDREL_ALL_EVENTS(VANDREL_CONTAINER_RAISE)
#undef VANDREL_CONTAINER_RAISE
    }
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT ControlSite::OnChanged(DISPID property)
{
    return Forward([&] { m_listener->OnPropertyChanged(property); });
}

void* ControlSite::FindInterface(const IID& iid)
{
    // The editing events come through a second source interface.
    bool events = iid == m_eventInterface || (m_eventInterface != IID_NULL && iid == vandrel::DIID___UserControl1Editing);
    // The cast selects the IDispatch base before the pointer loses its type; as void* it can no
    // longer be adjusted.
    return events ? static_cast<IDispatch*>(this) : nullptr;
}

}
