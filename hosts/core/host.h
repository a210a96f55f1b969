#pragma once

// The container core as one object: the control a container holds, how it
// is made and how a load replaces it, its edit history, the spectrum the
// container gave it and the largest picture it is drawn into. A container
// adapts it: it translates its sizes, input, painting and events, and hears
// the control through a listener of its own; the host feeds the edit
// brackets to the history on the way.

#include "framework/com/com_ptr.h"
#include "framework/com/registry.h"
#include "framework/com/result.h"
#include "framework/limits.h"
#include "hosts/core/connection.h"
#include "hosts/core/edit_history.h"
#include "hosts/core/failure.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"
#include "vandrel/Vandrel.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::container {

// The picture a container draws the control into keeps to the control's own
// limits (framework/limits.h), checked before anything is allocated.
enum class PictureFit {
    Fits,
    Empty,         // less than a pixel either way, or not a number
    SideTooLong,   // more than MaxImageSide pixels either way
    TooManyPixels  // more than MaxImagePixels in all
};
PictureFit FitPicture(double width, double height);

// What a container hears, and when the history took a step.
class HostListener : public SiteListener {
public:
    // An edit bracket closed and the history added a step or merged into
    // its last one.
    virtual void OnHistoryStep(EditHistory::Ended) { }

protected:
    ~HostListener() = default;
};

class Host final : private SiteListener {
public:
    // Milliseconds of the container's clock, for the history's merge rule;
    // without a clock nothing merges.
    using Clock = std::function<int64_t()>;
    // Runs on a new control after it is embedded, before it initialises or
    // loads: what the container must know of it first (its type
    // information). It may throw; the new control is then let go of.
    using Embedded = std::function<void(ControlConnection& fresh)>;
    using Load = std::function<std::optional<ControlError>(ControlConnection& fresh)>;

    explicit Host(HostListener& listener, Clock clock = {})
        : m_listener(listener)
        , m_clock(std::move(clock))
    {
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { Close(); }

    // A new control of `className` (a ProgID or braced class id; see
    // FindControlClass for `unregistered`) runs `load`, or without one
    // initialises as new. It replaces the working control (ReplaceControl:
    // sized as it, the analyzer and editing settings carried over) and the
    // history only once all of it worked; on a failure the working control
    // stays as it was.
    std::optional<ControlError> Create(std::string_view className,
        const vandrel::com::ClassRegistration* unregistered = nullptr, const Load& load = {},
        const Embedded& embedded = {});
    // The same with the working control's class. The history stays unless
    // `clearHistory`: its steps then reach the new control.
    std::optional<ControlError> Replace(const Load& load, bool clearHistory, const Embedded& embedded = {});
    std::optional<ControlError> LoadSettings(const SettingsEntries&, bool clearHistory, const Embedded& embedded = {});
    // The bag, then one bulk write of the equalizer (one redraw).
    std::optional<ControlError> LoadPreset(const Preset&, bool clearHistory, const Embedded& embedded = {});
    std::optional<ControlError> SaveSettings(SettingsEntries& entries) const;
    vandrel::com::Result<Preset> SavePreset() const;

    void Close() noexcept;
    bool HasControl() const { return static_cast<bool>(m_connection.embedded); }
    ControlConnection& Connection() { return m_connection; }
    const ControlConnection& Connection() const { return m_connection; }
    // The dual interface (null where the control has none): what the
    // history reads and puts back through.
    vandrel::_UserControl1* Automation() const { return m_automation.Get(); }

    EditHistory& History() { return m_history; }
    const EditHistory& History() const { return m_history; }
    // Puts the values before (after) the last done (undone) step back; false
    // with nothing to take back. A failing put is returned in `status`.
    bool Undo(vandrel::com::HRESULT& status);
    bool Redo(vandrel::com::HRESULT& status);

    // Hands the control a spectrum through its ISpectrumView and keeps a
    // copy, which a load gives the new control; a refused one changes
    // nothing.
    std::optional<ControlError> SetSpectrum(std::vector<double> frequencies, std::vector<double> levels);

private:
    std::optional<ControlError> Make(const vandrel::com::ClassRegistration&, const Load&, bool clearHistory,
        const Embedded&);

    // SiteListener: everything goes to the container's listener; the edit
    // brackets also make the history's steps.
    void OnFrameDue() override { m_listener.OnFrameDue(); }
    void OnPointerShapeChanged(vandrel::com::LONG shape) override { m_listener.OnPointerShapeChanged(shape); }
    void OnHandlerError(vandrel::com::LONG number, std::u16string_view description) override
    {
        m_listener.OnHandlerError(number, description);
    }
    void OnCollectInput() override { m_listener.OnCollectInput(); }
    void OnPropertyChanged(vandrel::com::DISPID property) override { m_listener.OnPropertyChanged(property); }
    std::optional<vandrel::com::OLE_COLOR> OnSystemColor(vandrel::com::LONG index) override
    {
        return m_listener.OnSystemColor(index);
    }
    template<typename Arguments>
    void Before(Arguments&)
    {
    }
    template<typename Arguments>
    void After(Arguments&)
    {
    }
    void Before(EditBeginArguments&);
    void After(EditEndArguments&);
#define VANDREL_HOST_EVENT(Event, Dispid, ArgumentsOf) \
    void On##Event(Event##Arguments& arguments) override \
    { \
        Before(arguments); \
        m_listener.On##Event(arguments); \
        After(arguments); \
    }
    VANDREL_ALL_EVENTS(VANDREL_HOST_EVENT)
#undef VANDREL_HOST_EVENT

    HostListener& m_listener;
    Clock m_clock;
    ControlConnection m_connection;
    vandrel::com::ComPtr<vandrel::_UserControl1> m_automation;
    vandrel::com::ClassRegistration m_registration;
    EditHistory m_history;
    std::vector<double> m_spectrumFrequencies, m_spectrumLevels;
};

}
