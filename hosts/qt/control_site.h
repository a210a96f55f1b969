#pragma once

// The container's side of the component boundary: one object that is at
// once the control's embedding site, the sink of its events and the sink of
// its property-change notifications. It only forwards each call to a
// listener (the widget), which the widget detaches before it lets go of the
// control, since the control may keep the object alive a little longer.

#include "framework/com/container.h"
#include "framework/com/embedding.h"

#include <string>

namespace vandrel::qt {

using namespace vandrel::com;

class SiteListener {
public:
    virtual void FrameDue() = 0;
    virtual void PointerShapeChanged(int shape) = 0;
    virtual void HandlerError(int number, const std::u16string& description) = 0;
    virtual void CollectInput() = 0;
    // The arguments refer to the control's storage where it passed a
    // reference, so what the listener assigns lands there.
    virtual void PEQOUT(SHORT& index, float& f, float& q, float& dB, SHORT& type) = 0;
    virtual void HLPOUT(SHORT& index, float& f) = 0;
    virtual void PropertyChanged(DISPID property) = 0;

protected:
    ~SiteListener() = default;
};

class ControlSite final : public EventSinkObject<IEmbeddingSite, IDispatch, IPropertyNotifySink> {
public:
    ControlSite(SiteListener& listener, const IID& eventInterface)
        : m_listener(&listener)
        , m_eventInterface(eventInterface)
    {
    }

    void Detach() { m_listener = nullptr; }

    // IEmbeddingSite
    HRESULT OnFrameDue() override;
    HRESULT OnPointerShapeChanged(LONG shape) override;
    HRESULT OnHandlerError(LONG number, LPCOLESTR description) override;
    HRESULT OnCollectInput() override;

    // IDispatch, as the sink of the control's event interface.
    HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID member, const IID& iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
        EXCEPINFO* exception, UINT* argumentError) override;

    // IPropertyNotifySink
    HRESULT OnChanged(DISPID property) override;
    HRESULT OnRequestEdit(DISPID property) override;

protected:
    void* FindInterface(const IID& iid) override;

private:
    SiteListener* m_listener;
    IID m_eventInterface;
};

// Keeps the first error a control reports while it reads its settings.
class ErrorLog final : public Object<IErrorLog> {
public:
    HRESULT AddError(LPCOLESTR propertyName, EXCEPINFO* exception) override;

    bool HasError() const { return m_hasError; }
    int Number() const { return m_number; }
    const std::u16string& Description() const { return m_description; }

private:
    bool m_hasError = false;
    int m_number = 0;
    std::u16string m_description;
};

// The run-time error number a failing status carries: its low word for the
// control facility (0x800A0000 | number), else the status itself.
int ErrorNumberOf(HRESULT status);

}
