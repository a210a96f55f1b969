/*
 * Receives the control's site calls, events and property notifications and passes them to one
 * listener, as long as it is still attached. Site calls and notifications go straight through,
 * while events come in through Invoke, which first binds the packed variants to typed references.
 * Those references let the listener write back into the control's storage during the event. Once
 * Detach has cleared the listener, the calls still arrive but reach nobody. The error log stands
 * apart from this path and keeps the first error reported to it.
 */
#include "hosts/qt/control_site.h"

#include "framework/com/runtime.h"
#include "vandrel/Vandrel.h"

namespace vandrel::qt {

namespace {

using vandrel::Dispid::HLPOUT;
using vandrel::Dispid::PEQOUT;

// An event argument as the listener sees it: the control's own storage when
// the control passed a reference of the expected type, else a converted copy
// whose assignments go nowhere.
template<typename T>
struct Argument {
    // Points either into the control's storage or at the copy beside it, so a bound Argument must
    // not be copied or moved.
    T* target = nullptr;
    T copy {};
};

// The variant type and the union member of each argument type.
template<typename T>
struct ArgumentType;
template<>
struct ArgumentType<SHORT> {
    static constexpr VARTYPE type = VT_I2;
    static constexpr SHORT* VARIANT::*reference = &VARIANT::piVal;
    static constexpr SHORT VARIANT::*value = &VARIANT::iVal;
};
template<>
struct ArgumentType<float> {
    static constexpr VARTYPE type = VT_R4;
    static constexpr float* VARIANT::*reference = &VARIANT::pfltVal;
    static constexpr float VARIANT::*value = &VARIANT::fltVal;
};

// Only an exact by-reference type with a non-null pointer is bound in place. A VT_I4 holding 7,
// bound as SHORT, is converted into the copy, and so is a reference to another type.
template<typename T>
HRESULT Bind(VARIANT& argument, Argument<T>& bound)
{
    using Type = ArgumentType<T>;
    if (argument.vt == (Type::type | VT_BYREF) && argument.*Type::reference) {
        bound.target = argument.*Type::reference;
        return S_OK;
    }
    Variant converted;
    HRESULT status = VariantChangeType(&converted, &argument, 0, Type::type);
    if (FAILED(status))
        return status;
    bound.copy = converted.*Type::value;
    bound.target = &bound.copy;
    return S_OK;
}

// Binds the arguments given first to last; DISPPARAMS holds them last to first.
template<typename... Ts>
HRESULT BindAll(DISPPARAMS& parameters, UINT* argumentError, Argument<Ts>&... bound)
{
    constexpr UINT count = sizeof...(Ts);
    if (parameters.cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (parameters.cArgs != count || !parameters.rgvarg)
        return DISP_E_BADPARAMCOUNT;
    UINT position = 0;
    HRESULT status = S_OK;
    // Once one argument fails the rest are skipped, so argumentError keeps the slot of the first
    // failure in the order given.
    auto bindOne = [&](auto& argument) {
        if (FAILED(status))
            return;
        // With five arguments the first is read from slot 4 and the last from slot 0.
        UINT slot = count - 1 - position++;
        status = Bind(parameters.rgvarg[slot], argument);
        if (FAILED(status) && argumentError)
            *argumentError = slot;
    };
    (bindOne(bound), ...);
    return status;
}

}

HRESULT ControlSite::OnFrameDue()
{
    return GuardedCall([&] {
        if (m_listener)
            m_listener->FrameDue();
    });
}

HRESULT ControlSite::OnPointerShapeChanged(LONG shape)
{
    return GuardedCall([&] {
        if (m_listener)
            m_listener->PointerShapeChanged(static_cast<int>(shape));
    });
}

HRESULT ControlSite::OnHandlerError(LONG number, LPCOLESTR description)
{
    return GuardedCall([&] {
        // A std::u16string must not be built from a null pointer, so a missing description becomes
        // an empty string.
        if (m_listener)
            m_listener->HandlerError(static_cast<int>(number), description ? std::u16string(description) : std::u16string());
    });
}

HRESULT ControlSite::OnCollectInput()
{
    return GuardedCall([&] {
        if (m_listener)
            m_listener->CollectInput();
    });
}

HRESULT ControlSite::GetIDsOfNames(const IID&, LPOLESTR*, UINT count, LCID, DISPID* ids)
{
    if (ids) {
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ControlSite::Invoke(DISPID member, const IID&, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
    EXCEPINFO*, UINT* argumentError)
{
    // Done before the checks, so the caller gets an empty variant on the failing paths too.
    if (result)
        VariantInit(result);
    if (member != PEQOUT && member != HLPOUT)
        return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!parameters)
        return E_POINTER;
    if (member == PEQOUT) {
        // These live until the listener returns, so references to converted copies are valid only
        // during the event.
        Argument<SHORT> index, type;
        Argument<float> f, q, dB;
        HRESULT status = BindAll(*parameters, argumentError, index, f, q, dB, type);
        if (FAILED(status))
            return status;
        return GuardedCall([&] {
            if (m_listener)
                m_listener->PEQOUT(*index.target, *f.target, *q.target, *dB.target, *type.target);
        });
    }
    Argument<SHORT> index;
    Argument<float> f;
    HRESULT status = BindAll(*parameters, argumentError, index, f);
    if (FAILED(status))
        return status;
    return GuardedCall([&] {
        if (m_listener)
            m_listener->HLPOUT(*index.target, *f.target);
    });
}

HRESULT ControlSite::OnChanged(DISPID property)
{
    return GuardedCall([&] {
        if (m_listener)
            m_listener->PropertyChanged(property);
    });
}

HRESULT ControlSite::OnRequestEdit(DISPID)
{
    return S_OK;
}

// The event interface is reached through Invoke, so its IID, known only at run time, is answered
// with the IDispatch pointer.
void* ControlSite::FindInterface(const IID& iid)
{
    if (iid == m_eventInterface)
        return static_cast<IDispatch*>(this);
    return nullptr;
}

int ErrorNumberOf(HRESULT status)
{
    // For 0x800A0005 the facility bits give 10, the control facility, and the result is 5.
    // 0x80004005 has facility 0 and comes back whole, as a negative int.
    uint32_t bits = static_cast<uint32_t>(status);
    if (((bits >> 16) & 0x7FF) == FACILITY_CONTROL)
        return static_cast<int>(bits & 0xFFFF);
    return static_cast<int>(status);
}

HRESULT ErrorLog::AddError(LPCOLESTR propertyName, EXCEPINFO* exception)
{
    if (m_hasError)
        return S_OK;
    return GuardedCall([&] {
        m_hasError = true;
        // A deferred filler supplies the fields on request, so it has to run before the code and
        // description are read.
        if (exception && exception->pfnDeferredFillIn)
            exception->pfnDeferredFillIn(exception);
        // EXCEPINFO carries its error in either wCode or scode; a zero wCode means scode holds it.
        if (exception)
            m_number = exception->wCode ? exception->wCode : ErrorNumberOf(exception->scode);
        if (exception && exception->bstrDescription)
            m_description = BstrView(exception->bstrDescription);
        else if (propertyName)
            m_description = u"cannot read the setting " + std::u16string(propertyName);
    });
}

}
