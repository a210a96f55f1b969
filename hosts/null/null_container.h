#pragma once

// The null container: it embeds a control the way the other containers do,
// through the container core, and keeps what the control tells it instead of
// showing anything. Nothing is painted and nothing is held: input goes
// straight to the control. Tests embed the control with it, without a
// toolkit or the command line.

#include "hosts/core/host.h"
#include "hosts/core/settings_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::container {

class NullContainer final : private HostListener {
public:
    NullContainer() = default;
    NullContainer(const NullContainer&) = delete;
    NullContainer& operator=(const NullContainer&) = delete;
    ~NullContainer() { Close(); }

    // Embeds the class (the registry's, else `unregistered`) and starts the
    // control afresh (InitNew), replacing any control embedded before.
    std::optional<ControlError> Embed(std::string_view className,
        const vandrel::com::ClassRegistration* unregistered = nullptr);
    void Close() noexcept { m_host.Close(); }
    ControlConnection& Connection() { return m_host.Connection(); }

    // Properties through Invoke, by dispatch id.
    std::optional<ControlError> Put(vandrel::com::DISPID, const vandrel::com::VARIANT& value);
    std::optional<ControlError> Get(vandrel::com::DISPID, vandrel::com::Variant& value);

    // The control's settings in and out.
    std::optional<ControlError> Load(const SettingsEntries&);
    std::optional<ControlError> Save(SettingsEntries&);

    // What the control reported, in order of arrival.
    int framesDue = 0;
    std::vector<vandrel::com::LONG> pointerShapes;
    std::vector<std::pair<vandrel::com::LONG, std::u16string>> handlerErrors;
    std::vector<vandrel::com::DISPID> changed;
    // The first event interface's; the editing interface's apart.
    std::vector<std::string_view> events;
    std::vector<std::string_view> editingEvents;

    // Run inside the control's events (of both event interfaces), after they
    // are recorded: what they assign through the arguments reaches the
    // control.
#define VANDREL_NULL_EVENT_HANDLER(Event, Dispid, ArgumentsOf) std::function<void(Event##Arguments&)> on##Event;
    VANDREL_ALL_EVENTS(VANDREL_NULL_EVENT_HANDLER)
#undef VANDREL_NULL_EVENT_HANDLER

    // The control's edit brackets make its steps, as in the other
    // containers; Undo and Redo put values back through the automation
    // interface (false with nothing to undo or redo, or no control).
    EditHistory& History() { return m_host.History(); }
    bool Undo();
    bool Redo();

private:
    void OnFrameDue() override { ++framesDue; }
    void OnPointerShapeChanged(vandrel::com::LONG shape) override { pointerShapes.push_back(shape); }
    void OnHandlerError(vandrel::com::LONG number, std::u16string_view description) override
    {
        handlerErrors.emplace_back(number, description);
    }
    void OnPropertyChanged(vandrel::com::DISPID property) override { changed.push_back(property); }
#define VANDREL_NULL_EVENT_HANDLER(Event, Dispid, ArgumentsOf) \
    void On##Event(Event##Arguments& arguments) override \
    { \
        events.push_back(Event##Arguments::EventName); \
        if (on##Event) \
            on##Event(arguments); \
    }
    VANDREL_EVENTS(VANDREL_NULL_EVENT_HANDLER)
#undef VANDREL_NULL_EVENT_HANDLER
#define VANDREL_NULL_EVENT_HANDLER(Event, Dispid, ArgumentsOf) \
    void On##Event(Event##Arguments& arguments) override \
    { \
        editingEvents.push_back(Event##Arguments::EventName); \
        if (on##Event) \
            on##Event(arguments); \
    }
    VANDREL_EDITING_EVENTS(VANDREL_NULL_EVENT_HANDLER)
#undef VANDREL_NULL_EVENT_HANDLER

    // The interface a step needs: E_UNEXPECTED without a control,
    // E_NOINTERFACE for a control that does not answer it.
    template<typename Interface>
    std::optional<ControlError> Require(const vandrel::com::ComPtr<Interface>&, const char* step) const;

    // Last: it lets go of the control before what the control may call.
    Host m_host { *this };
};

}
