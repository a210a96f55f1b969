#pragma once

// The container's side of the component boundary: one object that is at
// once the control's embedding site, the sink of its events and the sink of
// its property-change notifications. It forwards each call to a listener,
// the container, with the events' arguments bound. The container detaches
// it before it lets go of the control, which may keep the object a little
// longer; a detached site hears nothing.

#include "hosts/core/event_arguments.h"
#include "hosts/core/sink.h"

#include "framework/com/embedding.h"

#include <optional>
#include <string_view>

namespace vandrel::container {

// What a container hears from its control. Everything but the events has a
// default that ignores it.
class SiteListener {
public:
    // The control's drawing changed: paint soon.
    virtual void OnFrameDue() { }
    virtual void OnPointerShapeChanged(vandrel::com::LONG) { }
    // A run-time error raised inside one of the control's input handlers,
    // which has no caller of its own to go to.
    virtual void OnHandlerError(vandrel::com::LONG, std::u16string_view) { }
    // The control is about to dispatch its queue: post held input now.
    virtual void OnCollectInput() { }
    virtual void OnPropertyChanged(vandrel::com::DISPID) { }
    // The container's colour (0x00BBGGRR) for system colour 0x800000nn,
    // nn = `index`; nothing keeps the control's classic one.
    virtual std::optional<vandrel::com::OLE_COLOR> OnSystemColor(vandrel::com::LONG /*index*/) { return std::nullopt; }

    // One handler per event of the list: On<Event>(<Event>Arguments&). What
    // it assigns through the arguments reaches the control.
#define VANDREL_CONTAINER_EVENT_HANDLER(Event, Dispid, ArgumentsOf) \
    virtual void On##Event(Event##Arguments&) { }
    VANDREL_ALL_EVENTS(VANDREL_CONTAINER_EVENT_HANDLER)
#undef VANDREL_CONTAINER_EVENT_HANDLER

protected:
    ~SiteListener() = default;
};

class ControlSite final
    : public EventSinkObject<vandrel::com::IEmbeddingSite, vandrel::com::IDispatch, vandrel::com::IPropertyNotifySink,
          vandrel::com::IAmbientColorSite> {
public:
    // The sink answers `eventInterface` (the control's source interface) as
    // its IDispatch.
    ControlSite(SiteListener& listener, const vandrel::com::IID& eventInterface)
        : m_listener(&listener)
        , m_eventInterface(eventInterface)
    {
    }

    void Detach() { m_listener = nullptr; }

    // IEmbeddingSite
    vandrel::com::HRESULT OnFrameDue() override;
    vandrel::com::HRESULT OnPointerShapeChanged(vandrel::com::LONG shape) override;
    vandrel::com::HRESULT OnHandlerError(vandrel::com::LONG number, vandrel::com::LPCOLESTR description) override;
    vandrel::com::HRESULT OnCollectInput() override;

    // IAmbientColorSite
    vandrel::com::HRESULT GetSystemColor(vandrel::com::LONG index, vandrel::com::OLE_COLOR* color) override;

    // IDispatch, as the sink of the control's events.
    vandrel::com::HRESULT GetIDsOfNames(const vandrel::com::IID&, vandrel::com::LPOLESTR*, vandrel::com::UINT count,
        vandrel::com::LCID, vandrel::com::DISPID* ids) override;
    vandrel::com::HRESULT Invoke(vandrel::com::DISPID member, const vandrel::com::IID&, vandrel::com::LCID,
        vandrel::com::WORD flags, vandrel::com::DISPPARAMS* parameters, vandrel::com::VARIANT* result,
        vandrel::com::EXCEPINFO*, vandrel::com::UINT* argumentError) override;

    // IPropertyNotifySink
    vandrel::com::HRESULT OnChanged(vandrel::com::DISPID property) override;
    vandrel::com::HRESULT OnRequestEdit(vandrel::com::DISPID) override { return vandrel::com::S_OK; }

protected:
    void* FindInterface(const vandrel::com::IID& iid) override;

private:
    template<typename Call>
    vandrel::com::HRESULT Forward(Call&& call)
    {
        return m_listener ? GuardedCall(call) : vandrel::com::S_OK;
    }

    template<typename Arguments>
    vandrel::com::HRESULT Raise(vandrel::com::DISPPARAMS& parameters, vandrel::com::UINT* argumentError,
        void (SiteListener::*handler)(Arguments&));

    SiteListener* m_listener;
    vandrel::com::IID m_eventInterface;
};

}
