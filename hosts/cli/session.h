#pragma once

// The command-line host's one access path to the control, which it reaches
// only through the component model, embedded by the container core: driven
// through IDispatch, IPersistPropertyBag and IEmbeddedControl. The session
// is the control's container and reports what its site hears to a listener.

#include "framework/com/result.h"
#include "framework/com/runtime.h"
#include "framework/com/type_library.h"
#include "hosts/cli/type_library_reader.h"
#include "hosts/core/host.h"
#include "hosts/core/preset.h"
#include "hosts/core/settings_file.h"
#include "vandrel/Dsp.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::cli {

// Hears what the control raises while a command runs.
class SessionListener {
public:
    // An event (after the host's handler ran), a property change or a new
    // pointer shape, as one output object.
    virtual void OnOutput(const nlohmann::ordered_json&) = 0;
    // A run-time error raised inside one of the control's input handlers,
    // which has no caller of its own to go to.
    virtual void OnHandlerError(int64_t number, const std::string& description) = 0;

protected:
    ~SessionListener() = default;
};

class Session final : private container::HostListener {
public:
    using PointerAction = vandrel::com::PointerAction;
    using Assignments = std::vector<std::pair<std::string, vandrel::com::Variant>>;

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void SetListener(SessionListener* listener) { m_listener = listener; }

    // Creates a control (InitNew), replacing and releasing any control that
    // exists. A failing step discards the new control and raises; the
    // control that existed stays.
    void New();
    // As New, but the new control loads its saved settings from a bag that
    // holds `entries`; only a control that loaded them replaces the old one.
    void Load(const container::SettingsEntries& entries);
    // As Load, then the preset's bands, edges and selection are put; only a
    // control that took all of it replaces the old one.
    void LoadPreset(const container::Preset& preset);
    bool HasControl() const { return m_host.HasControl(); }

    // Sizes the control in twips (SetExtent); sizes outside 0 .. 2^31 - 1
    // are usage errors.
    void Resize(int64_t width, int64_t height);
    // New, then sized to `width` x `height` twips when given, else to the
    // extent the new control reports (its design extent): a control lays
    // itself out only when it is sized. A size out of range is refused
    // before anything is created.
    void NewSized(std::optional<std::pair<int64_t, int64_t>> size);

    // GetDiagnosticState, parsed.
    nlohmann::json State() const;
    // The equalizer the curve shows, from the control's typed model.
    vandrel::com::Result<vandrel::dsp::EqualizerDescription> Equalizer() const;

    // Draws the control at the scale (1 = 15 twips a pixel) into an image of
    // its extent and writes it as a PNG file; returns the image size.
    struct PictureSize {
        int width = 0, height = 0;
    };
    PictureSize WritePng(const std::string& path, double scale) const;

    // Properties by name (GetIDsOfNames) or DISPID, through Invoke. Put
    // passes the value as it is; the control coerces it.
    void Put(std::string_view name, const vandrel::com::VARIANT& value);
    void PutId(vandrel::com::DISPID, const vandrel::com::VARIANT& value);
    nlohmann::json Get(std::string_view name) const;

    // IPersistPropertyBag::Save into a fresh bag: the entries in the order
    // the control wrote them.
    container::SettingsEntries Save() const;
    // The settings and the equalizer: every band, the edges, the selection.
    container::Preset SavePreset() const;

    // Pointer input, posted to the control's queue; Pump dispatches it.
    void PostPointer(PointerAction, float x, float y, vandrel::com::SHORT button, vandrel::com::SHORT shift);
    void PostPointerTo(std::string_view array, vandrel::com::SHORT index, PointerAction,
        vandrel::com::SHORT button, float x, float y);
    void Pump();

    // Wheel (delta in Qt's units, 120 a notch away from the user), key and
    // focus input, posted like the pointer input.
    void PostWheel(float x, float y, double delta, vandrel::com::SHORT shift);
    void PostKey(vandrel::com::KeyCode key, vandrel::com::SHORT shift);
    void PostFocus(bool focused);

    // Takes back (takes again) the last edit bracket, putting its values back
    // through the automation interface; a NothingToUndo error without one.
    void Undo();
    void Redo();

    // Whether EditBegin and EditEnd print; off until a script asks, so the
    // output of scripts that do not ask stays as it was. The history keeps
    // its steps either way.
    void SetPrintBrackets(bool print) { m_printBrackets = print; }

    // From now on the host's handler of `event` assigns these values to these
    // arguments before the event is reported; no assignments clears it.
    // Names are checked against the event's arguments and values converted
    // to their types now (a usage error when they do not fit).
    void SetHandler(std::string_view event, const Assignments&);

    // The control's type library as IDL text.
    std::string TypeLibraryIdl() const;

private:
    void Create(const container::SettingsEntries* entries, const container::Preset* preset = nullptr);
    void Describe(vandrel::com::IDispatch& control);
    void Close() noexcept;
    void RequireControl() const;
    const ControlDescription& Description() const;
    vandrel::com::DISPID IdOfName(std::string_view what, std::string_view name) const;
    void Emit(const nlohmann::ordered_json&);

    // What the site hears. Painting happens on request only (png), so a due
    // frame needs nothing; input is posted at once, so there is none to
    // collect.
    void OnPointerShapeChanged(vandrel::com::LONG shape) override;
    void OnHandlerError(vandrel::com::LONG number, std::u16string_view description) override;
    void OnPropertyChanged(vandrel::com::DISPID property) override;
#define VANDREL_CLI_EVENT_HANDLER(Event, Dispid, ArgumentsOf) void On##Event(container::Event##Arguments&) override;
    VANDREL_ALL_EVENTS(VANDREL_CLI_EVENT_HANDLER)
#undef VANDREL_CLI_EVENT_HANDLER
    // Runs the host's handler of the event, then reports the event.
    template<typename Arguments>
    void Report(Arguments&);
    void HandlerError(int64_t number, const std::string& description);

    SessionListener* m_listener = nullptr;
    bool m_printBrackets = false;

    // From the control's type information; without it events and changes
    // are reported by DISPID.
    std::optional<vandrel::com::TypeLibraryData> m_typeLibrary;
    std::optional<ControlDescription> m_description;
    std::string m_descriptionError;

    // The host's handlers: by event name, the argument names and the values
    // already of the arguments' types. They belong to the host and outlive
    // a control.
    std::map<std::string, Assignments, std::less<>> m_handlers;

    // The control, its history and its replacement on a load; last, so that
    // it lets go of the control before what the control may call goes. The
    // command line gives no clock: its scripts never merge steps.
    container::Host m_host { *this };
};

}
