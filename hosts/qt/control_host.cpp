#include "hosts/qt/control_host.h"

#include "framework/com/registry.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
#include "framework/render.h"
#include "hosts/core/embedding.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"
#include "hosts/core/property_call.h"
#include "hosts/core/settings_file.h"
#include "hosts/qt/palette_colors.h"

#include <QCoreApplication>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>

using namespace vandrel::com;
using vandrel::container::ControlError;
using vandrel::container::DecodeFailure;
using vandrel::qt::Property;
using vandrel::qt::PropertyCount;
using vandrel::qt::TwipsPerPixel;

const QEvent::Type vandrel::qt::PumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

#define VANDREL_QT_PROPERTY_NAME(Name, ...) u"" #Name,
constexpr const char16_t* PropertyNames[] = { VANDREL_PROPERTIES(VANDREL_QT_PROPERTY_NAME) };
#undef VANDREL_QT_PROPERTY_NAME
static_assert(std::size(PropertyNames) == PropertyCount);

QString NameOf(Property property)
{
    return QString::fromUtf16(PropertyNames[static_cast<size_t>(property)]);
}

QString FromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The widget's type of each value type: its variant type and how it travels.
template<typename T>
struct WidgetValue;
template<>
struct WidgetValue<short> {
    static constexpr VARTYPE type = VT_I2;
    static Variant Make(short value) { return Variant::Integer(value); }
    static short From(const Variant& value) { return value.iVal; }
};
template<>
struct WidgetValue<float> {
    static constexpr VARTYPE type = VT_R4;
    static Variant Make(float value) { return Variant::Single(value); }
    static float From(const Variant& value) { return value.fltVal; }
};
template<>
struct WidgetValue<bool> {
    static constexpr VARTYPE type = VT_BOOL;
    static Variant Make(bool value) { return Variant::Boolean(value); }
    static bool From(const Variant& value) { return value.boolVal != VARIANT_FALSE; }
};
// A colour is 32 bits, travelling as VT_I4 whatever its sign.
template<>
struct WidgetValue<uint> {
    static constexpr VARTYPE type = VT_UI4;
    static Variant Make(uint value) { return Variant::Long(static_cast<LONG>(value)); }
    static uint From(const Variant& value) { return value.vt == VT_I4 ? static_cast<uint>(value.lVal) : value.ulVal; }
};

// The activation manifest installed beside this library: it names the
// Vandrel.ocx in the same folder, so an application that links the widget
// shows the control without registering it. A missing manifest names
// nothing; one that cannot be read says why in `problem`.
Registry ManifestBesideLibrary(std::string& problem)
{
    auto library = ModulePath(reinterpret_cast<const void*>(&ManifestBesideLibrary));
    if (!library) {
        problem = library.Error();
        return {};
    }
    auto manifest = Registry::LoadManifest(std::filesystem::path(library.Value()).parent_path() / VANDREL_QT_MANIFEST);
    if (!manifest) {
        problem = manifest.Error();
        return {};
    }
    return std::move(manifest.Value());
}

}

bool VandrelAutomationWidget::Host::Create(const QString& className)
{
    std::string name = className.toStdString();
    std::string manifestProblem;
    // The registry wins where it names the class.
    auto installed = ManifestBesideLibrary(manifestProblem).FindClass(name);
    auto registration = vandrel::container::FindControlClass(name, installed ? &*installed : nullptr);
    std::optional<ControlError> error;
    if (!registration)
        error = ControlError { S_OK, 0, registration.Error() + (manifestProblem.empty() ? "" : "; " + manifestProblem) };
    else
        error = vandrel::container::Embed(m_connection, registration.Value(), *this);
    if (error) {
        m_error = QStringLiteral("Cannot create %1: %2").arg(className, QString::fromStdString(error->message));
        Close();
        return false;
    }
    m_registration = registration.Value();
    for (size_t p = 0; p < PropertyCount; ++p) {
        std::u16string name = PropertyNames[p];
        LPOLESTR names[] = { name.data() };
        if (FAILED(m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &m_dispids[p])))
            m_dispids[p] = DISPID_UNKNOWN;
    }
    if (m_connection.persist)
        vandrel::container::InitNew(*m_connection.persist);
    m_connection.control.As(m_automation);
    m_clock.start();

    LONG width = 0, height = 0;
    if (SUCCEEDED(m_connection.embedded->GetExtent(&width, &height)) && width > 0 && height > 0)
        m_designSize = QSize(static_cast<int>(std::ceil(width / TwipsPerPixel)), static_cast<int>(std::ceil(height / TwipsPerPixel)));
    return true;
}

void VandrelAutomationWidget::Host::Close()
{
    // The control may hold the site a little longer; it calls nobody now.
    m_automation.Reset();
    m_undoStack.clear();
    m_connection.Close();
    m_held.clear();
}

void VandrelAutomationWidget::Host::Fail(const ControlError& error)
{
    // The control's run-time error number, else the status with its bits.
    Fail(error.errorNumber ? error.errorNumber : static_cast<int>(error.status), QString::fromStdString(error.message));
}

bool VandrelAutomationWidget::Host::Failed(const QString& step, HRESULT status)
{
    if (SUCCEEDED(status))
        return false;
    Fail(DecodeFailure(step.toStdString(), status));
    return true;
}

bool VandrelAutomationWidget::Host::Ready(Property property)
{
    if (!m_connection.dispatch) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    if (Dispid(property) == DISPID_UNKNOWN) {
        Fail(static_cast<int>(DISP_E_UNKNOWNNAME), QStringLiteral("the control has no property %1").arg(NameOf(property)));
        return false;
    }
    // Input Qt delivered before this call reaches the control before it.
    PumpHeldInput();
    return true;
}

Variant VandrelAutomationWidget::Host::Read(Property property, VARTYPE type)
{
    if (!Ready(property))
        return {};
    vandrel::container::ExceptionInfo exception;
    Variant result;
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::GetProperty(*m_connection.dispatch, Dispid(property), &result, &exception);
    }
    // The step's text is made only for a failure: reads run after every
    // move of a drag.
    auto step = [&] { return QStringLiteral("Reading %1").arg(NameOf(property)); };
    if (FAILED(status)) {
        Fail(DecodeFailure(step().toStdString(), status, &exception));
        return {};
    }
    if (type == VT_UI4 && result.vt == VT_I4)
        return result;
    Variant value;
    status = VariantChangeType(&value, &result, 0, type);
    if (FAILED(status)) {
        Failed(QStringLiteral("%1: the control answered a value of type %2").arg(step()).arg(result.vt), status);
        return {};
    }
    return value;
}

void VandrelAutomationWidget::Host::Write(Property property, const VARIANT& value)
{
    if (!Ready(property))
        return;
    vandrel::container::ExceptionInfo exception;
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::PutProperty(*m_connection.dispatch, Dispid(property), value, &exception);
    }
    if (FAILED(status))
        Fail(DecodeFailure(QStringLiteral("Setting %1").arg(NameOf(property)).toStdString(), status, &exception));
    ReportChange();
}

template<typename T>
T VandrelAutomationWidget::Host::Get(Property property)
{
    Variant value = Read(property, WidgetValue<T>::type);
    return value.vt == VT_EMPTY ? T {} : WidgetValue<T>::From(value);
}

template<typename T>
void VandrelAutomationWidget::Host::Put(Property property, T value)
{
    Write(property, WidgetValue<T>::Make(value));
}

template short VandrelAutomationWidget::Host::Get<short>(Property);
template float VandrelAutomationWidget::Host::Get<float>(Property);
template bool VandrelAutomationWidget::Host::Get<bool>(Property);
template uint VandrelAutomationWidget::Host::Get<uint>(Property);
template void VandrelAutomationWidget::Host::Put<short>(Property, short);
template void VandrelAutomationWidget::Host::Put<float>(Property, float);
template void VandrelAutomationWidget::Host::Put<bool>(Property, bool);
template void VandrelAutomationWidget::Host::Put<uint>(Property, uint);

bool VandrelAutomationWidget::Host::KeepsSettings()
{
    if (m_connection.persist)
        return true;
    m_error = IsLoaded() ? QStringLiteral("the control keeps no settings") : m_error;
    return false;
}

bool VandrelAutomationWidget::Host::WriteText(const QString& path, const vandrel::com::Result<std::string>& text)
{
    if (!text) {
        m_error = QString::fromStdString(text.Error());
        return false;
    }
    if (auto written = vandrel::container::WriteSettingsFile(path.toStdString(), text.Value()); !written) {
        m_error = QString::fromStdString(written.Error());
        return false;
    }
    return true;
}

bool VandrelAutomationWidget::Host::SaveSettings(const QString& path)
{
    if (!KeepsSettings())
        return false;
    PumpHeldInput();
    vandrel::container::SettingsEntries entries;
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = vandrel::container::SaveSettings(*m_connection.persist, entries);
    }
    if (error) {
        Fail(*error);
        return false;
    }
    return WriteText(path, vandrel::container::FormatSettings(entries));
}

bool VandrelAutomationWidget::Host::LoadSettings(const QString& path)
{
    if (!KeepsSettings())
        return false;
    auto entries = vandrel::container::ReadSettingsFile(path.toStdString());
    if (!entries) {
        m_error = QString::fromStdString(entries.Error());
        return false;
    }
    return Replace(path, [&](vandrel::container::ControlConnection& fresh) {
        return vandrel::container::LoadSettings(*fresh.persist, entries.Value());
    });
}

bool VandrelAutomationWidget::Host::LoadPreset(const QString& path)
{
    if (!KeepsSettings())
        return false;
    auto preset = vandrel::container::ReadPresetFile(path.toStdString());
    if (!preset) {
        m_error = QString::fromStdString(preset.Error());
        return false;
    }
    return Replace(path, [&](vandrel::container::ControlConnection& fresh) -> std::optional<ControlError> {
        ComPtr<vandrel::IEqualizerModel> model;
        if (FAILED(fresh.control.As(model)))
            return ControlError { E_NOINTERFACE, 0, "the control reports no equalizer model" };
        return vandrel::container::ApplyPreset(*fresh.persist, *model, preset.Value());
    });
}

bool VandrelAutomationWidget::Host::SavePreset(const QString& path)
{
    if (!KeepsSettings())
        return false;
    PumpHeldInput();
    std::optional<vandrel::com::Result<vandrel::container::Preset>> preset;
    {
        CallScope scope(*this);
        preset.emplace(vandrel::container::CapturePreset(*m_connection.persist, *m_connection.embedded));
    }
    if (!*preset) {
        m_error = QString::fromStdString(preset->Error());
        return false;
    }
    return WriteText(path, vandrel::container::FormatPreset(preset->Value()));
}

bool VandrelAutomationWidget::Host::Replace(const QString& path,
    const std::function<std::optional<ControlError>(vandrel::container::ControlConnection&)>& load)
{
    PumpHeldInput();
    // A new control of the same class, at the working one's size, loads;
    // the working control is replaced only once it has.
    vandrel::container::ControlConnection fresh;
    std::optional<ControlError> error;
    {
        CallScope scope(*this);
        error = vandrel::container::Embed(fresh, m_registration, *this);
        if (!error && !fresh.persist)
            error = ControlError { E_NOINTERFACE, 0, "the control keeps no settings" };
        LONG width = 0, height = 0;
        HRESULT status = S_OK;
        if (!error && SUCCEEDED(status = m_connection.embedded->GetExtent(&width, &height)))
            status = fresh.embedded->SetExtent(width, height);
        if (!error && FAILED(status))
            error = DecodeFailure("sizing the new control", status);
        if (!error)
            error = load(fresh);
        if (!error)
            error = CarryAnalyzer(fresh);
    }
    if (error) {
        error->message = QStringLiteral("Loading %1: ").arg(path).toStdString() + error->message;
        Fail(*error);
        return false;
    }
    m_connection.Swap(fresh);
    fresh.Close();
    // Undo and redo reach the control now working.
    m_automation.Reset();
    m_connection.control.As(m_automation);
    m_frameDue = true;
    m_widget.update();
    ReportChange();
    return true;
}

QByteArray VandrelAutomationWidget::Host::DiagnosticState()
{
    if (!m_connection.embedded)
        return {};
    Bstr json;
    {
        CallScope scope(*this);
        if (FAILED(m_connection.embedded->GetDiagnosticState(json.Put())))
            return {};
    }
    return FromUtf16(json.View()).toUtf8();
}

void VandrelAutomationWidget::Host::SetExtent(QSize logicalSize)
{
    if (!m_connection.embedded)
        return;
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_connection.embedded->SetExtent(static_cast<LONG>(logicalSize.width() * TwipsPerPixel),
            static_cast<LONG>(logicalSize.height() * TwipsPerPixel));
    }
    Failed(QStringLiteral("Sizing the control to %1 x %2").arg(logicalSize.width()).arg(logicalSize.height()), status);
}

const QImage& VandrelAutomationWidget::Host::Frame(QSize logicalSize, qreal devicePixelRatio)
{
    QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    if (pixels != m_framePixels || m_frame.devicePixelRatio() != devicePixelRatio) {
        m_framePixels = pixels;
        m_frame = QImage();
        // Cairo draws images of up to 32767 pixels a side, and no frame may
        // take more than the renderer's pixel budget.
        if (pixels.width() > vandrel::framework::MaxImageSide || pixels.height() > vandrel::framework::MaxImageSide
            || int64_t { pixels.width() } * pixels.height() > vandrel::framework::MaxImagePixels) {
            Fail(static_cast<int>(E_INVALIDARG), QStringLiteral("The widget is too large to draw: %1 x %2 pixels").arg(pixels.width()).arg(pixels.height()));
            return m_frame;
        }
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_frame.fill(Qt::transparent);
        m_frame.setDevicePixelRatio(devicePixelRatio);
        m_frameDue = true;
    }
    if (m_frameDue && !m_frame.isNull())
        Render(devicePixelRatio);
    return m_frame;
}

void VandrelAutomationWidget::Host::Render(qreal devicePixelRatio)
{
    m_frameDue = false;
    if (!m_connection.embedded)
        return;
    // Cairo's ARGB32 and Qt's ARGB32_Premultiplied are the same native-endian
    // premultiplied words, so Cairo draws straight into the image's memory.
    if (m_frame.bytesPerLine() != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, m_frame.width())) {
        Fail(static_cast<int>(E_UNEXPECTED), QStringLiteral("the frame's row length does not suit Cairo"));
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(m_frame.bits(), CAIRO_FORMAT_ARGB32,
        m_frame.width(), m_frame.height(), static_cast<int>(m_frame.bytesPerLine()));
    cairo_t* context = cairo_create(surface);
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_connection.embedded->Draw(context, devicePixelRatio);
    }
    cairo_destroy(context);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    ++m_renderedFrames;
    Failed(QStringLiteral("Drawing the control"), status);
}

void VandrelAutomationWidget::Host::OnPointerShapeChanged(LONG shape)
{
    switch (shape) {
    case 5: m_widget.setCursor(Qt::SizeAllCursor); break;
    case 9: m_widget.setCursor(Qt::SizeHorCursor); break;
    default: m_widget.unsetCursor(); break;
    }
}

void VandrelAutomationWidget::Host::OnPropertyChanged(DISPID property)
{
    m_settingsChanged = true;
    for (size_t p = 0; p < PropertyCount; ++p) {
        if (m_dispids[p] == property) {
            emit m_widget.PropertyChanged(QString::fromUtf16(PropertyNames[p]));
            return;
        }
    }
    emit m_widget.PropertyChanged(QString::number(property));
}

void VandrelAutomationWidget::Host::OnHandlerError(LONG number, std::u16string_view description)
{
    Fail(static_cast<int>(number), FromUtf16(description));
}

// Input is held until the event loop comes round again, so that everything
// Qt delivers in one go (a burst of moves and a release that queued up while
// the control was busy) reaches the control's queue together: the first
// move's redraw then dispatches the rest inside its DoEvents, as the
// platform's message loop would. Consecutive moves with the same buttons
// merge into the last, as the platform merges pending pointer moves.
void VandrelAutomationWidget::Host::Hold(PointerAction action, QPointF position, SHORT button, SHORT shift)
{
    if (!m_connection.embedded)
        return;
    HeldInput input { action, static_cast<float>(position.x() * TwipsPerPixel),
        static_cast<float>(position.y() * TwipsPerPixel), button, shift };
    if (action == PointerAction::Move && !m_held.empty() && m_held.back().action == PointerAction::Move
        && m_held.back().button == button && m_held.back().shift == shift) {
        m_held.back() = input;
    } else if (m_held.size() >= MaxHeldInput) {
        // The event loop has not come round for this long: say so rather
        // than hold without end.
        Fail(static_cast<int>(EMBED_E_INPUTQUEUEFULL), QStringLiteral("Mouse input is arriving faster than the control takes it; this input is lost"));
        return;
    } else {
        m_held.push_back(input);
    }
    SchedulePump();
}

void VandrelAutomationWidget::Host::HoldWheel(QPointF position, double delta, SHORT shift)
{
    if (!m_connection.embedded)
        return;
    HeldInput input { PointerAction::Move, static_cast<float>(position.x() * TwipsPerPixel),
        static_cast<float>(position.y() * TwipsPerPixel), 0, shift };
    input.kind = HeldInput::Kind::Wheel;
    input.delta = delta;
    m_held.push_back(input);
    SchedulePump();
}

void VandrelAutomationWidget::Host::HoldKey(KeyCode key, SHORT shift)
{
    if (!m_connection.embedded)
        return;
    HeldInput input { PointerAction::Move, 0, 0, 0, shift };
    input.kind = HeldInput::Kind::Key;
    input.code = static_cast<LONG>(key);
    m_held.push_back(input);
    SchedulePump();
}

void VandrelAutomationWidget::Host::HoldFocus(bool focused)
{
    if (!m_connection.embedded)
        return;
    HeldInput input { PointerAction::Move, 0, 0, 0, 0 };
    input.kind = HeldInput::Kind::Focus;
    input.code = focused ? 1 : 0;
    m_held.push_back(input);
    SchedulePump();
}

bool VandrelAutomationWidget::Host::GetEditingFlag(const char16_t* name)
{
    if (!m_connection.dispatch)
        return false;
    // Copied into a buffer of its own (GetIDsOfNames takes it writable)
    // without allocating: the flags are read after every move of a drag.
    std::array<char16_t, 32> text {};
    std::u16string_view view(name);
    if (view.size() >= text.size())
        return false;
    std::copy(view.begin(), view.end(), text.begin());
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    Variant value;
    if (FAILED(m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))
        || Failed(QStringLiteral("Get"), vandrel::container::GetProperty(*m_connection.dispatch, id, &value, nullptr)))
        return false;
    return value.vt == VT_BOOL && value.boolVal != 0;
}

void VandrelAutomationWidget::Host::SetEditingFlag(const char16_t* name, bool on)
{
    if (!m_connection.dispatch)
        return;
    std::u16string text = name;
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id)))
        return;
    PumpHeldInput();
    {
        CallScope scope(*this);
        VARIANT value;
        value.vt = VT_BOOL;
        value.boolVal = on ? -1 : 0;
        Failed(QStringLiteral("Put"), vandrel::container::PutProperty(*m_connection.dispatch, id, value, nullptr));
    }
    ReportChange();
}

namespace {

// One edit bracket as an undo step. Wheel notches and key presses on the
// same item within half a second merge into one.
class EditCommand final : public QUndoCommand {
public:
    using Applier = std::function<void(const vandrel::container::EditValues&)>;
    EditCommand(Applier apply, const vandrel::container::EditValues& before,
        const vandrel::container::EditValues& after, short index, short kind, qint64 time)
        : m_apply(std::move(apply))
        , m_before(before)
        , m_after(after)
        , m_index(index)
        , m_kind(kind)
        , m_time(time)
    {
        setText(QObject::tr("Edit"));
    }

    // The edit is done when the command is pushed: the first redo is it.
    void redo() override
    {
        if (m_done)
            m_apply(m_after);
        m_done = true;
    }
    void undo() override { m_apply(m_before); }

    int id() const override { return m_kind >= 3 ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        auto* next = static_cast<const EditCommand*>(other);
        if (next->m_index != m_index || next->m_time - m_time > 500 || next->m_kind < 3)
            return false;
        bool edgeStep = m_after.lowPass != m_before.lowPass || m_after.highPass != m_before.highPass;
        bool nextEdgeStep = next->m_after.lowPass != next->m_before.lowPass || next->m_after.highPass != next->m_before.highPass;
        if (edgeStep != nextEdgeStep)
            return false;
        m_after = next->m_after;
        m_time = next->m_time;
        return true;
    }

private:
    Applier m_apply;
    vandrel::container::EditValues m_before, m_after;
    short m_index, m_kind;
    qint64 m_time;
    bool m_done = false;
};

}

void VandrelAutomationWidget::Host::OnEditBegin(vandrel::container::EditBeginArguments& arguments)
{
    if (m_bracketDepth++ == 0)
        m_bracketReadable = m_automation && vandrel::container::ReadEditValues(*m_automation, m_bracketBefore);
    arguments.Apply([this](auto&... values) { emit m_widget.EditBegin(values...); });
}

void VandrelAutomationWidget::Host::OnEditEnd(vandrel::container::EditEndArguments& arguments)
{
    arguments.Apply([this](auto&... values) { emit m_widget.EditEnd(values...); });
    if (m_bracketDepth == 0 || --m_bracketDepth > 0)
        return;
    vandrel::container::EditValues after;
    if (!m_bracketReadable || !m_automation || !vandrel::container::ReadEditValues(*m_automation, after))
        return;
    vandrel::container::EditValues selectionOnly = m_bracketBefore;
    selectionOnly.band = after.band;
    if (selectionOnly == after)
        return;
    auto apply = [this](const vandrel::container::EditValues& values) { Apply(values); };
    m_undoStack.push(new EditCommand(apply, m_bracketBefore, after, *arguments.Index, *arguments.Kind, m_clock.elapsed()));
}

void VandrelAutomationWidget::Host::Apply(const vandrel::container::EditValues& values)
{
    if (!m_automation)
        return;
    PumpHeldInput();
    {
        CallScope scope(*this);
        vandrel::container::EditValues current;
        if (!vandrel::container::ReadEditValues(*m_automation, current))
            current = {};
        Failed(QStringLiteral("Undo"), vandrel::container::WriteEditValues(*m_automation, values, current));
        emit m_widget.editApplied();
    }
    ReportChange();
}

void VandrelAutomationWidget::Host::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QCoreApplication::postEvent(&m_widget, new QEvent(vandrel::qt::PumpEvent));
}

void VandrelAutomationWidget::Host::PostHeldInput()
{
    if (!m_connection.embedded)
        return;
    // Taken first: posting may not call back, but a failing post must not
    // leave input to be posted twice.
    std::vector<HeldInput> held;
    held.swap(m_held);
    size_t posted = 0;
    for (; posted < held.size(); ++posted) {
        const HeldInput& input = held[posted];
        HRESULT status = S_OK;
        switch (input.kind) {
        case HeldInput::Kind::Pointer:
            status = m_connection.embedded->PostPointer(input.action, input.x, input.y, input.button, input.shift);
            break;
        case HeldInput::Kind::Wheel:
            if (m_connection.input)
                status = m_connection.input->PostWheel(input.x, input.y, input.delta, input.shift);
            break;
        case HeldInput::Kind::Key:
            if (m_connection.input)
                status = m_connection.input->PostKey(static_cast<KeyCode>(input.code), input.shift);
            break;
        case HeldInput::Kind::Focus:
            if (m_connection.input)
                status = m_connection.input->PostFocus(input.code);
            break;
        }
        // A full queue takes the rest once it is pumped.
        if (status == EMBED_E_INPUTQUEUEFULL) {
            held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(posted));
            held.insert(held.end(), m_held.begin(), m_held.end());
            m_held.swap(held);
            SchedulePump();
            return;
        }
        if (Failed(QStringLiteral("The control refused mouse input"), status))
            break;
    }
    held.clear();
    if (m_held.empty())
        m_held.swap(held);  // keeps the capacity
}

void VandrelAutomationWidget::Host::PumpHeldInput()
{
    // Inside a call into the control, its own DoEvents collects the input;
    // what is left then goes at the pump already scheduled.
    if (!m_connection.embedded || m_callDepth > 0)
        return;
    if (m_held.empty())
        return;
    {
        CallScope scope(*this);
        while (!m_held.empty()) {
            size_t before = m_held.size();
            PostHeldInput();
            // A pump that fails, or a queue that took nothing, would not drain.
            if (FAILED(m_connection.embedded->Pump()) || m_held.size() >= before)
                break;
        }
    }
    ReportChange(false);
}

std::optional<OLE_COLOR> VandrelAutomationWidget::Host::OnSystemColor(LONG index)
{
    std::optional<QColor> color = vandrel::qt::PaletteSystemColor(m_widget.palette(), static_cast<int>(index));
    if (!color)
        return std::nullopt;
    return vandrel::qt::OleFromColor(*color);
}

bool VandrelAutomationWidget::Host::PutBand(SHORT index, const vandrel::container::BandValues& band, SHORT selected)
{
    if (!m_automation) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    PumpHeldInput();
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::WriteBands(*m_automation, std::span(&band, 1), index, selected);
    }
    bool failed = Failed(QStringLiteral("Setting band %1").arg(index), status);
    ReportChange();
    return !failed;
}

bool VandrelAutomationWidget::Host::PutEdge(int index, const vandrel::container::EdgeValues& edge)
{
    if (!m_automation) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    PumpHeldInput();
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::WriteEdge(*m_automation, index, edge);
    }
    bool failed = Failed(QStringLiteral("Setting edge %1").arg(index), status);
    ReportChange();
    return !failed;
}

namespace {

std::optional<Variant> ToVariant(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool: return Variant::Boolean(value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        qlonglong number = value.toLongLong();
        if (number < std::numeric_limits<LONG>::min() || number > std::numeric_limits<LONG>::max())
            return Variant::Double(static_cast<double>(number));
        return Variant::Long(static_cast<LONG>(number));
    }
    // Colours are unsigned 32 bits, travelling as VT_I4 whatever their sign.
    case QMetaType::UInt: return Variant::Long(static_cast<LONG>(value.toUInt()));
    case QMetaType::Float: return Variant::Single(value.toFloat());
    case QMetaType::Double: return Variant::Double(value.toDouble());
    default: return std::nullopt;
    }
}

QVariant FromVariant(const Variant& value)
{
    switch (value.vt) {
    case VT_BOOL: return QVariant(value.boolVal != VARIANT_FALSE);
    case VT_I2: return QVariant::fromValue(static_cast<short>(value.iVal));
    case VT_I4: return QVariant::fromValue(static_cast<int>(value.lVal));
    case VT_UI4: return QVariant::fromValue(static_cast<uint>(value.ulVal));
    case VT_R4: return QVariant::fromValue(value.fltVal);
    case VT_R8: return QVariant::fromValue(value.dblVal);
    default: return {};
    }
}

}

std::optional<vandrel::container::EqualizerValues> VandrelAutomationWidget::Host::ReadEqualizer()
{
    if (!m_connection.control)
        return std::nullopt;
    CallScope scope(*this);
    auto equalizer = vandrel::container::ReadEqualizer(*m_connection.control);
    if (!equalizer)
        return std::nullopt;
    return equalizer.Value();
}

std::optional<vandrel::EqualizerState> VandrelAutomationWidget::Host::ReadEqualizerState()
{
    ComPtr<vandrel::IEqualizerState> equalizer;
    if (!m_connection.control || FAILED(m_connection.control->QueryInterface(vandrel::IID_IEqualizerState, equalizer.PutVoid())))
        return std::nullopt;
    vandrel::EqualizerState state;
    CallScope scope(*this);
    if (FAILED(equalizer->GetEqualizerState(&state)))
        return std::nullopt;
    return state;
}

std::optional<vandrel::EqualizerModel> VandrelAutomationWidget::Host::ReadModel()
{
    ComPtr<vandrel::IEqualizerModel> model;
    if (!m_connection.control || FAILED(m_connection.control.As(model)))
        return std::nullopt;
    vandrel::EqualizerModel values;
    CallScope scope(*this);
    if (FAILED(model->GetModel(&values)))
        return std::nullopt;
    return values;
}

std::optional<std::pair<bool, OLE_COLOR>> VandrelAutomationWidget::Host::Analyzer()
{
    ComPtr<vandrel::com::ISpectrumView> view;
    if (!m_connection.control || FAILED(m_connection.control.As(view)))
        return std::nullopt;
    BOOL show = 0;
    OLE_COLOR color = 0;
    CallScope scope(*this);
    if (FAILED(view->GetAnalyzer(&show, &color)))
        return std::nullopt;
    return std::pair { show != 0, color };
}

bool VandrelAutomationWidget::Host::SetAnalyzer(bool show, OLE_COLOR color)
{
    ComPtr<vandrel::com::ISpectrumView> view;
    if (!m_connection.control || FAILED(m_connection.control.As(view))) {
        Fail(static_cast<int>(E_NOINTERFACE), QStringLiteral("the control shows no spectrum"));
        return false;
    }
    HRESULT status;
    {
        CallScope scope(*this);
        status = view->SetAnalyzer(show ? 1 : 0, color);
    }
    return !Failed(QStringLiteral("SetAnalyzer"), status);
}

bool VandrelAutomationWidget::Host::SetSpectrum(std::vector<double> frequencies, std::vector<double> levels)
{
    ComPtr<vandrel::com::ISpectrumView> view;
    if (!m_connection.control || FAILED(m_connection.control.As(view))) {
        Fail(static_cast<int>(E_NOINTERFACE), QStringLiteral("the control shows no spectrum"));
        return false;
    }
    if (frequencies.size() != levels.size() || frequencies.size() > vandrel::com::ISpectrumView::MaxSpectrumPoints) {
        Fail(static_cast<int>(E_INVALIDARG), QStringLiteral("a spectrum takes up to %1 points").arg(vandrel::com::ISpectrumView::MaxSpectrumPoints));
        return false;
    }
    HRESULT status;
    {
        CallScope scope(*this);
        status = view->SetSpectrum(frequencies.data(), levels.data(), static_cast<ULONG>(frequencies.size()));
    }
    if (Failed(QStringLiteral("SetSpectrum"), status))
        return false;
    m_spectrumFrequencies = std::move(frequencies);
    m_spectrumLevels = std::move(levels);
    return true;
}

std::optional<ControlError> VandrelAutomationWidget::Host::CarryAnalyzer(vandrel::container::ControlConnection& fresh)
{
    ComPtr<vandrel::com::ISpectrumView> working, next;
    if (!m_connection.control || FAILED(m_connection.control.As(working)))
        return std::nullopt;
    if (FAILED(fresh.control.As(next)))
        return ControlError { E_NOINTERFACE, 0, "the new control shows no spectrum" };
    BOOL show = 0;
    OLE_COLOR color = 0;
    HRESULT status = working->GetAnalyzer(&show, &color);
    if (SUCCEEDED(status))
        status = next->SetAnalyzer(show, color);
    if (SUCCEEDED(status))
        status = next->SetSpectrum(m_spectrumFrequencies.data(), m_spectrumLevels.data(), static_cast<ULONG>(m_spectrumFrequencies.size()));
    if (FAILED(status))
        return DecodeFailure("showing the spectrum on the new control", status);
    return std::nullopt;
}

QVariant VandrelAutomationWidget::Host::CallByName(const QString& name, const QVariant& value)
{
    if (!m_connection.dispatch) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return {};
    }
    std::u16string text = name.toStdU16String();
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    if (text.find(u'\0') != std::u16string::npos
        || FAILED(m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        Fail(static_cast<int>(DISP_E_UNKNOWNNAME), QStringLiteral("the control has no member %1").arg(name));
        return {};
    }
    PumpHeldInput();
    vandrel::container::ExceptionInfo exception;
    if (!value.isValid()) {
        Variant result;
        HRESULT status;
        {
            CallScope scope(*this);
            status = vandrel::container::GetProperty(*m_connection.dispatch, id, &result, &exception);
        }
        if (FAILED(status)) {
            Fail(DecodeFailure(QStringLiteral("Reading %1").arg(name).toStdString(), status, &exception));
            return {};
        }
        QVariant answer = FromVariant(result);
        if (!answer.isValid())
            Fail(static_cast<int>(DISP_E_TYPEMISMATCH), QStringLiteral("%1 answered a value of type %2").arg(name).arg(result.vt));
        return answer;
    }
    std::optional<Variant> argument = ToVariant(value);
    if (!argument) {
        Fail(static_cast<int>(DISP_E_TYPEMISMATCH), QStringLiteral("Setting %1: a %2 is not a number or a boolean").arg(name, QString::fromLatin1(value.typeName())));
        return {};
    }
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::PutProperty(*m_connection.dispatch, id, *argument, &exception);
    }
    ReportChange();
    if (FAILED(status)) {
        Fail(DecodeFailure(QStringLiteral("Setting %1").arg(name).toStdString(), status, &exception));
        return {};
    }
    return value;
}
