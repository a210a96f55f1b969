#pragma once

// The control's events as the container receives them: each event's
// arguments bound to typed references, named and typed as the event list of
// vandrel/Members.h says. The control passes its arguments by reference
// (VT_BYREF), most of them into its own storage, so what a handler assigns
// through them lands in the control.
//
// For each event of VANDREL_EVENTS there is a struct <Event>Arguments with
// one ArgumentReference member per argument, for example
//   PEQOUTArguments { Index, F, Q, dB, TP }
// with ForEach(visit) calling visit(name, argument) in list order and
// Apply(call) calling call(value, value, ...) with the values by reference.

#include "framework/com/runtime.h"
#include "vandrel/Vandrel.h"

#include <span>
#include <string_view>
#include <tuple>

namespace vandrel::container {

// The variant type and the union members of each argument type.
template<typename T>
struct ArgumentType;
template<>
struct ArgumentType<vandrel::com::SHORT> {
    static constexpr vandrel::com::VARTYPE type = vandrel::com::VT_I2;
    static constexpr vandrel::com::SHORT* vandrel::com::VARIANT::*reference = &vandrel::com::VARIANT::piVal;
    static constexpr vandrel::com::SHORT vandrel::com::VARIANT::*value = &vandrel::com::VARIANT::iVal;
};
template<>
struct ArgumentType<float> {
    static constexpr vandrel::com::VARTYPE type = vandrel::com::VT_R4;
    static constexpr float* vandrel::com::VARIANT::*reference = &vandrel::com::VARIANT::pfltVal;
    static constexpr float vandrel::com::VARIANT::*value = &vandrel::com::VARIANT::fltVal;
};

// One argument: the control's own storage where the control passed a
// reference of the argument's type, else a converted copy whose assignments
// go nowhere. Not copyable: it may point into itself.
template<typename T>
class ArgumentReference {
public:
    using Type = ArgumentType<T>;

    ArgumentReference() = default;
    ArgumentReference(const ArgumentReference&) = delete;
    ArgumentReference& operator=(const ArgumentReference&) = delete;

    vandrel::com::HRESULT Bind(vandrel::com::VARIANT& argument)
    {
        if (argument.vt == (Type::type | vandrel::com::VT_BYREF) && argument.*Type::reference) {
            m_target = argument.*Type::reference;
            return vandrel::com::S_OK;
        }
        vandrel::com::Variant converted;
        vandrel::com::HRESULT status = vandrel::com::VariantChangeType(&converted, &argument, 0, Type::type);
        if (vandrel::com::FAILED(status))
            return status;
        m_copy = converted.*Type::value;
        m_target = &m_copy;
        return vandrel::com::S_OK;
    }

    // Stores `value` converted to the argument's type; fails as
    // VariantChangeType does and leaves the argument as it was.
    vandrel::com::HRESULT Assign(const vandrel::com::VARIANT& value)
    {
        vandrel::com::Variant converted;
        vandrel::com::HRESULT status = vandrel::com::VariantChangeType(&converted, &value, 0, Type::type);
        if (vandrel::com::SUCCEEDED(status))
            *m_target = converted.*Type::value;
        return status;
    }

    T& operator*() const { return *m_target; }

private:
    T* m_target = &m_copy;
    T m_copy {};
};

#define VANDREL_CONTAINER_ARGUMENT(Name, Type) ArgumentReference<vandrel::ValueTypes::Type> Name;
#define VANDREL_CONTAINER_VISIT(Name, Type) visit(std::string_view(#Name), Name);
#define VANDREL_CONTAINER_TIE(Name, Type) std::tie(*Name),
#define VANDREL_CONTAINER_EVENT_ARGUMENTS(Event, Dispid, ArgumentsOf) \
    struct Event##Arguments { \
        static constexpr std::string_view EventName = #Event; \
        static constexpr vandrel::com::DISPID DispatchId = Dispid; \
        ArgumentsOf(VANDREL_CONTAINER_ARGUMENT) template<typename Visit> \
        void ForEach(Visit&& visit) \
        { \
            ArgumentsOf(VANDREL_CONTAINER_VISIT) \
        } \
        template<typename Call> \
        decltype(auto) Apply(Call&& call) \
        { \
            return std::apply(call, std::tuple_cat(ArgumentsOf(VANDREL_CONTAINER_TIE) std::tuple<>())); \
        } \
    };
VANDREL_ALL_EVENTS(VANDREL_CONTAINER_EVENT_ARGUMENTS)
#undef VANDREL_CONTAINER_EVENT_ARGUMENTS
#undef VANDREL_CONTAINER_TIE
#undef VANDREL_CONTAINER_VISIT
#undef VANDREL_CONTAINER_ARGUMENT

// Binds `arguments` to an event's DISPPARAMS, which hold them last to first.
// DISP_E_NONAMEDARGS, DISP_E_BADPARAMCOUNT, or the status of the first
// argument that neither is a reference of its type nor converts to it, with
// its position in `argumentError` (may be null).
template<typename Arguments>
vandrel::com::HRESULT BindArguments(vandrel::com::DISPPARAMS& parameters, vandrel::com::UINT* argumentError,
    Arguments& arguments)
{
    using namespace vandrel::com;
    UINT count = 0;
    arguments.ForEach([&](std::string_view, auto&) { ++count; });
    if (parameters.cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;
    if (parameters.cArgs != count || (count > 0 && !parameters.rgvarg))
        return DISP_E_BADPARAMCOUNT;
    UINT position = 0;
    HRESULT status = S_OK;
    arguments.ForEach([&](std::string_view, auto& argument) {
        if (FAILED(status))
            return;
        UINT slot = count - 1 - position++;
        status = argument.Bind(parameters.rgvarg[slot]);
        if (FAILED(status) && argumentError)
            *argumentError = slot;
    });
    return status;
}

// An event and its arguments by name and type, for containers that speak
// to the control by name (a script's handlers).
struct ArgumentInfo {
    std::string_view name;
    vandrel::com::VARTYPE type;
};

struct EventInfo {
    std::string_view name;
    vandrel::com::DISPID dispid;
    std::span<const ArgumentInfo> arguments;

    // Names compare without case, as GetIDsOfNames does.
    const ArgumentInfo* Argument(std::string_view name) const;
};

std::span<const EventInfo> Events();
const EventInfo* FindEvent(std::string_view name);

}
