#pragma once

// The container's side of the component boundary: one object that is at
// once the control's embedding site, the sink of its events and the sink of
// its property-change notifications. It forwards each call to a listener,
// the container, with the events' arguments bound. The container detaches
// it before it lets go of the control, which may keep the object a little
// longer; a detached site hears nothing.

#include "hosts/core/event_arguments.h"
#include "hosts/core/sink.h"

#include <string_view>

namespace vandrel::container {

// What a container hears from its control. Everything but the events has a
// default that ignores it.
class SiteListener {
public:
    // The control's drawing changed: paint soon.
    virtual void OnFrameDue() { }
    virtual void OnPointerShapeChanged(framework::com::LONG) { }
    // A run-time error raised inside one of the control's input handlers,
    // which has no caller of its own to go to.
    virtual void OnHandlerError(framework::com::LONG, std::u16string_view) { }
    // The control is about to dispatch its queue: post held input now.
    virtual void OnCollectInput() { }
    virtual void OnPropertyChanged(framework::com::DISPID) { }

    // One handler per event of the list: On<Event>(<Event>Arguments&). What
    // it assigns through the arguments reaches the control.
#define VANDREL_CONTAINER_EVENT_HANDLER(Event, Dispid, ArgumentsOf) virtual void On##Event(Event##Arguments&) { }
    VANDREL_EVENTS(VANDREL_CONTAINER_EVENT_HANDLER)
#undef VANDREL_CONTAINER_EVENT_HANDLER

protected:
    ~SiteListener() = default;
};

class ControlSite final
    : public EventSinkObject<framework::com::IEmbeddingSite, framework::com::IDispatch, framework::com::IPropertyNotifySink> {
public:
    // The sink answers `eventInterface` (the control's source interface) as
    // its IDispatch.
    ControlSite(SiteListener& listener, const framework::com::IID& eventInterface)
        : m_listener(&listener)
        , m_eventInterface(eventInterface)
    {
    }

    void Detach() { m_listener = nullptr; }

    // IEmbeddingSite
    framework::com::HRESULT OnFrameDue() override;
    framework::com::HRESULT OnPointerShapeChanged(framework::com::LONG shape) override;
    framework::com::HRESULT OnHandlerError(framework::com::LONG number, framework::com::LPCOLESTR description) override;
    framework::com::HRESULT OnCollectInput() override;

    // IDispatch, as the sink of the control's events.
    framework::com::HRESULT GetIDsOfNames(const framework::com::IID&, framework::com::LPOLESTR*, framework::com::UINT count,
        framework::com::LCID, framework::com::DISPID* ids) override;
    framework::com::HRESULT Invoke(framework::com::DISPID member, const framework::com::IID&, framework::com::LCID,
        framework::com::WORD flags, framework::com::DISPPARAMS* parameters, framework::com::VARIANT* result,
        framework::com::EXCEPINFO*, framework::com::UINT* argumentError) override;

    // IPropertyNotifySink
    framework::com::HRESULT OnChanged(framework::com::DISPID property) override;
    framework::com::HRESULT OnRequestEdit(framework::com::DISPID) override { return framework::com::S_OK; }

protected:
    void* FindInterface(const framework::com::IID& iid) override;

private:
    template<typename Call>
    framework::com::HRESULT Forward(Call&& call)
    {
        return m_listener ? GuardedCall(call) : framework::com::S_OK;
    }

    template<typename Arguments>
    framework::com::HRESULT Raise(framework::com::DISPPARAMS& parameters, framework::com::UINT* argumentError,
        void (SiteListener::*handler)(Arguments&));

    SiteListener* m_listener;
    framework::com::IID m_eventInterface;
};

}
