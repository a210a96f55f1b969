/*
 * Expands the event list twice into constant tables and searches them by name. The first pass
 * makes an argument array for each event, and the second gathers them into EventList, whose spans
 * point at those arrays. The pointers and spans handed out refer to static storage, so callers
 * never free them.
 */
#include "hosts/core/event_arguments.h"

#include "framework/com/dispatch.h"
#include "framework/com/text.h"

namespace vandrel::container {

namespace {

using vandrel::com::NamesEqual;
using vandrel::com::Utf8ToUtf16;

#define VANDREL_CONTAINER_ARGUMENT_INFO(Name, Type) { #Name, ArgumentType<vandrel::ValueTypes::Type>::type },
#define VANDREL_CONTAINER_ARGUMENT_LIST(Event, Dispid, ArgumentsOf) \
    constexpr ArgumentInfo Event##ArgumentInfos[] = { ArgumentsOf(VANDREL_CONTAINER_ARGUMENT_INFO) };
VANDREL_ALL_EVENTS(VANDREL_CONTAINER_ARGUMENT_LIST)
#undef VANDREL_CONTAINER_ARGUMENT_LIST
#undef VANDREL_CONTAINER_ARGUMENT_INFO

#define VANDREL_CONTAINER_EVENT_INFO(Event, Dispid, ArgumentsOf) { #Event, Dispid, Event##ArgumentInfos },
constexpr EventInfo EventList[] = { VANDREL_ALL_EVENTS(VANDREL_CONTAINER_EVENT_INFO) };
#undef VANDREL_CONTAINER_EVENT_INFO

// Both names are widened to UTF-16 for NamesEqual, so a lookup converts strings at each step of
// its scan.
bool SameName(std::string_view a, std::string_view b)
{
    return NamesEqual(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

}

const ArgumentInfo* EventInfo::Argument(std::string_view name) const
{
    for (const ArgumentInfo& argument : arguments) {
        if (SameName(argument.name, name))
            return &argument;
    }
    return nullptr;
}

std::span<const EventInfo> Events()
{
    return EventList;
}

const EventInfo* FindEvent(std::string_view name)
{
    for (const EventInfo& event : EventList) {
        if (SameName(event.name, name))
            return &event;
    }
    return nullptr;
}

}
