// Raising events and property notifications to the advised sinks.

#include "framework/com/connection_point.h"

#include "framework/com/runtime.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vandrel::com {

void EventConnectionPoint::Raise(DISPID member, std::span<const VARIANT> arguments)
{
    // Events take a handful of arguments: those fit on the stack, so a raise
    // on every mouse move does not allocate.
    constexpr size_t InlineArguments = 8;
    std::array<VARIANT, InlineArguments> inlineReversed;
    std::vector<VARIANT> heapReversed;
    if (arguments.size() > InlineArguments)
        heapReversed.resize(arguments.size());
    // Eight arguments still use the stack array; nine take the vector. The inline span is cut to
    // the argument count, so unused slots are not passed on.
    std::span<VARIANT> reversed = arguments.size() > InlineArguments
        ? std::span<VARIANT>(heapReversed)
        : std::span<VARIANT>(inlineReversed.data(), arguments.size());
    // Refilled for each sink, since a handler can write into the array it receives. Arguments {a,
    // b, c} arrive as {c, b, a}.
    ForEachSink([&](IDispatch* sink) {
        // The copies own nothing: strings and references stay the caller's.
        std::copy(arguments.rbegin(), arguments.rend(), reversed.begin());
        DISPPARAMS parameters { reversed.empty() ? nullptr : reversed.data(), nullptr,
            static_cast<UINT>(reversed.size()), 0 };
        // A new result for each sink, so one handler's answer is not passed to the next; it is
        // dropped when the call ends.
        Variant result;
        EXCEPINFO exception {};
        UINT argumentError = 0;
        sink->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result, &exception,
            &argumentError);
        // A sink that raises an exception leaves these strings to its caller to free. Otherwise
        // they are still null from the initializer, which SysFreeString accepts.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    });
}

void PropertyNotifyConnectionPoint::Changed(DISPID property)
{
    ForEachSink([&](IPropertyNotifySink* sink) { sink->OnChanged(property); });
}

bool PropertyNotifyConnectionPoint::RequestEdit(DISPID property)
{
    bool allowed = true;
    ForEachSink([&](IPropertyNotifySink* sink) {
        // After the first veto the remaining sinks are not asked. Only S_FALSE vetoes: a sink that
        // fails with an error code leaves the change allowed.
        if (allowed && sink->OnRequestEdit(property) == S_FALSE)
            allowed = false;
    });
    return allowed;
}

HRESULT FindConnectionPoint(std::initializer_list<IConnectionPoint*> points, const IID& iid,
    IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Null entries are skipped, and the first point serving the interface wins.
    for (IConnectionPoint* candidate : points) {
        IID served;
        if (candidate && SUCCEEDED(candidate->GetConnectionInterface(&served)) && served == iid) {
            // The caller owns this reference. On a ConnectionPoint it counts on the owner object,
            // which therefore lives as long as the point is held.
            candidate->AddRef();
            *point = candidate;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

}
