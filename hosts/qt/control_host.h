#pragma once

// The widget's side of the component boundary: it embeds the control through
// the container core, calls its properties by dispatch id, keeps its
// settings, holds Qt's mouse input for its queue and renders its frames.
// Everything Qt-facing stays in VandrelAutomationWidget.

#include "hosts/qt/vandrel_automation_widget.h"

#include "framework/com/registry.h"
#include "framework/limits.h"
#include "hosts/core/equalizer.h"
#include "hosts/core/failure.h"
#include "hosts/core/host.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QUndoStack>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::qt {

constexpr double TwipsPerPixel = vandrel::model::TwipsPerPixel;

// The properties in list order; the host looks their dispatch ids up by
// name once, from the control's own table.
enum class Property : size_t {
#define VANDREL_QT_PROPERTY(Name, ...) Name,
    VANDREL_PROPERTIES(VANDREL_QT_PROPERTY)
#undef VANDREL_QT_PROPERTY
};

#define VANDREL_QT_COUNT(...) +1
constexpr size_t PropertyCount = 0 VANDREL_PROPERTIES(VANDREL_QT_COUNT);
#undef VANDREL_QT_COUNT

inline QString FromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Posted to the widget to hand the held input to the control.
extern const QEvent::Type PumpEvent;
// Posted to the widget to draw a due frame into its image.
extern const QEvent::Type FrameEvent;

}

class VandrelAutomationWidget::Host final : private vandrel::container::HostListener {
    using Property = vandrel::qt::Property;

public:
    explicit Host(VandrelAutomationWidget& widget)
        : m_widget(widget)
    {
        m_dispids.fill(vandrel::com::DISPID_UNKNOWN);
        m_undoStack.setUndoLimit(static_cast<int>(vandrel::container::MaxEditSteps));
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host() { Close(); }

    bool Create(const QString& className);
    void Close();
    bool IsLoaded() const { return m_core.HasControl(); }
    const QString& Error() const { return m_error; }
    QSize DesignSize() const { return m_designSize; }

    // A property as the widget's type of it (short, float, bool, uint); a
    // failing get answers 0 after reporting the failure.
    template<typename T>
    T Get(Property);
    template<typename T>
    void Put(Property, T value);

    bool SaveSettings(const QString& path);
    // A new control loads the settings and replaces the working one only
    // when it has; a failure leaves the working control as it was.
    bool LoadSettings(const QString& path);
    // The same for presets (hosts/core/preset.h); a settings file loads too.
    bool SavePreset(const QString& path);
    bool LoadPreset(const QString& path);
    QByteArray DiagnosticState();

    void SetExtent(QSize logicalSize);
    // The widget's image with the control's current frame drawn in it (only
    // what changed, where the control can tell), for the widget's paint.
    const QImage& Frame(QSize logicalSize, qreal devicePixelRatio);
    // Asks Qt to repaint what the due frame changes; the paint draws it.
    // Nothing while the widget is hidden.
    void ReportChanges();
    // After a paint: what the frame drew beyond the painted region (changed
    // since it was reported) is repainted too.
    void RepaintBeyond(const QRegion& painted);
    // The control drawn whole into a new image.
    QImage WholeImage(QSize logicalSize, qreal devicePixelRatio);
    quint64 RenderedFrames() const { return m_renderedFrames; }
    // Device pixels drawn into the image by the frames so far.
    quint64 RenderedPixels() const { return m_renderedPixels; }

    void Hold(vandrel::com::PointerAction, QPointF position, vandrel::com::SHORT button, vandrel::com::SHORT shift);
    void HoldWheel(QPointF position, double delta, vandrel::com::SHORT shift);
    void HoldKey(vandrel::com::KeyCode, vandrel::com::SHORT shift);
    void HoldFocus(bool focused);

    // The editing properties of the second interface, by name.
    bool GetEditingFlag(const char16_t* name);
    void SetEditingFlag(const char16_t* name, bool value);
    // An Integer editing property; nothing when the control has no such
    // member or fails to answer (reported as controlError).
    std::optional<short> GetEditingInteger(const char16_t* name);

    QUndoStack& UndoStack() { return m_undoStack; }
    // Undoes (redoes) the history's step through the automation interface:
    // what the undo stack's commands do.
    void Step(bool undo);
    void PumpHeldInput();
    // The palette changed: the next frame is drawn with its colours.
    void PaletteChanged() { FrameDue(); }
    bool PutBand(vandrel::com::SHORT index, const vandrel::container::BandValues&, vandrel::com::SHORT selected);
    bool PutEdge(int index, const vandrel::container::EdgeValues&);
    QVariant CallByName(const QString& name, const QVariant& value);
    // Every band, the edges and the selection; nothing without a control.
    std::optional<vandrel::container::EqualizerValues> ReadEqualizer();
    // The same as the control keeps it, unrounded, with its slope codes.
    std::optional<vandrel::EqualizerState> ReadEqualizerState();
    // Everything the control shows (IEqualizerModel); nothing without a control.
    std::optional<vandrel::EqualizerModel> ReadModel();

    // The spectrum behind the curve, through the control's ISpectrumView:
    // whether it shows and its colour; nothing without a control.
    std::optional<std::pair<bool, vandrel::com::OLE_COLOR>> Analyzer();
    bool SetAnalyzer(bool show, vandrel::com::OLE_COLOR color);
    // Replaces the spectrum; a refused one changes nothing.
    bool SetSpectrum(std::vector<double> frequencies, std::vector<double> levels);

    // Whether anything but input reached the control since the last asking:
    // only then may its settings (colours, drag limits, editing flags) differ.
    bool TakeSettingsChanged() { return std::exchange(m_settingsChanged, false); }

    void PumpEventArrived()
    {
        m_pumpScheduled = false;
        PumpHeldInput();
    }
    void FrameEventArrived()
    {
        m_frameScheduled = false;
        ReportChanges();
    }

private:
    bool GetEditing(const char16_t* name, vandrel::com::Variant& value);
    // Whether the control keeps settings; if not, says why in the error.
    bool KeepsSettings();
    // Writes a formatted file whole, or says why there is none to write.
    bool WriteText(const QString& path, const vandrel::com::Result<std::string>& text);
    // Counts the calls into the control in progress: the control may call
    // back (events, DoEvents) and the widget must not pump from there.
    class CallScope {
    public:
        explicit CallScope(Host& host)
            : m_host(host)
        {
            ++m_host.m_callDepth;
        }
        ~CallScope() { --m_host.m_callDepth; }

    private:
        Host& m_host;
    };

    struct HeldInput {
        vandrel::com::PointerAction action;
        float x, y;
        vandrel::com::SHORT button, shift;
        // Wheel, key and focus input travel in the same order as the pointer's.
        enum class Kind {
            Pointer,
            Wheel,
            Key,
            Focus
        } kind = Kind::Pointer;
        double delta = 0;
        vandrel::com::LONG code = 0;
    };
    // Every kind of input is held under the one cap, MaxHeldInput.
    void HoldInput(const HeldInput&);

    // SiteListener
    void OnFrameDue() override { FrameDue(); }
    // A new frame is due: drawn when the event loop comes round, or at the
    // end of the input pump in progress.
    void FrameDue();
    // Sizes the image to the widget; a new image is drawn whole.
    bool FitFrame(QSize logicalSize, qreal devicePixelRatio);
    // Draws the due frame into the image; what it drew in m_drawn.
    void DrawFrame(qreal devicePixelRatio);
    void OnPointerShapeChanged(vandrel::com::LONG shape) override;
    void OnHandlerError(vandrel::com::LONG number, std::u16string_view description) override;
    void OnCollectInput() override { PostHeldInput(); }
    void OnPropertyChanged(vandrel::com::DISPID property) override;
    std::optional<vandrel::com::OLE_COLOR> OnSystemColor(vandrel::com::LONG index) override;
    // Each event is the widget's signal of the same name, with the arguments
    // by reference.
#define VANDREL_QT_EVENT(Event, Dispid, ArgumentsOf) \
    void On##Event(vandrel::container::Event##Arguments& arguments) override \
    { \
        arguments.Apply([this](auto&... values) { emit m_widget.Event(values...); }); \
    }
    VANDREL_EVENTS(VANDREL_QT_EVENT)
#undef VANDREL_QT_EVENT
    // The brackets are signals too; each step of the history one command
    // of the undo stack.
    void OnEditBegin(vandrel::container::EditBeginArguments& arguments) override;
    void OnEditEnd(vandrel::container::EditEndArguments& arguments) override;
    void OnHistoryStep(vandrel::container::EditHistory::Ended) override;
    // The signal, then the widget's menu for the band (shown by popup, so
    // its choice runs after the control's call has returned).
    void OnContextMenu(vandrel::container::ContextMenuArguments& arguments) override
    {
        arguments.Apply([this](auto&... values) { emit m_widget.ContextMenu(values...); });
        m_widget.ShowBandMenu(*arguments.Index, *arguments.X, *arguments.Y);
    }

    void Fail(int number, const QString& description)
    {
        m_error = description;
        emit m_widget.controlError(number, description);
    }
    void Fail(const vandrel::container::ControlError&);
    // Reports a failing status of `step`; false for success.
    bool Failed(const QString& step, vandrel::com::HRESULT status);
    bool Ready(Property);
    vandrel::com::Variant Read(Property, vandrel::com::VARTYPE type);
    void Write(Property, const vandrel::com::VARIANT& value);
    vandrel::com::DISPID& Dispid(Property property) { return m_dispids[static_cast<size_t>(property)]; }
    void PostHeldInput();
    void SchedulePump();
    // Tells the widget the control may have changed; a call made from inside
    // the control's own work is reported once that work returns. Input
    // changes only the equalizer; everything else may change its settings.
    void ReportChange(bool settings = true)
    {
        m_settingsChanged = m_settingsChanged || settings;
        if (m_callDepth == 0)
            m_widget.controlChanged();
    }
    // Reports a load's failure as "Loading <path>: ...", or takes the new
    // control into use.
    bool Loaded(const QString& path, std::optional<vandrel::container::ControlError>);

    VandrelAutomationWidget& m_widget;
    QString m_error;
    QSize m_designSize { 692, 251 };

    std::array<vandrel::com::DISPID, vandrel::qt::PropertyCount> m_dispids;

    QImage m_frame;
    QSize m_framePixels;
    bool m_frameDue = true;
    // The image holds nothing the control drew through DrawChanged.
    bool m_frameWhole = true;
    bool m_frameScheduled = false;
    bool m_pumping = false;
    quint64 m_renderedFrames = 0;
    quint64 m_renderedPixels = 0;
    // What the due frame changes, as reported to Qt, and what the last frame
    // drew; kept so that neither allocates.
    std::array<vandrel::com::DamageRect, 16> m_changes {};
    std::array<vandrel::com::DamageRect, 16> m_drawn {};
    vandrel::com::LONG m_drawnCount = 0;

    // As much as the control's queue takes; Qt's event loop hands input
    // over long before.
    static constexpr size_t MaxHeldInput = vandrel::framework::MaxPendingInput;
    std::vector<HeldInput> m_held;

    // Shows the steps of the core's one edit history.
    QUndoStack m_undoStack;
    QElapsedTimer m_clock;
    bool m_pumpScheduled = false;
    int m_callDepth = 0;
    bool m_settingsChanged = true;
    // The control, its history, its replacement on a load and the spectrum
    // it was given; last, so that it lets go of the control first.
    vandrel::container::Host m_core { *this, [this] { return m_clock.elapsed(); } };
};

namespace vandrel::qt {

// The typed model of a widget's control, for the modules beside the widget
// (the accessible interface) that are not the widget itself.
class ModelReader {
public:
    static std::optional<vandrel::EqualizerModel> Read(const VandrelAutomationWidget& widget) { return widget.m_host->ReadModel(); }
};

}
