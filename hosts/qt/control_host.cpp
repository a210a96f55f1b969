/*
 * Connects a Qt widget to an embedded automation control: it creates the control, converts values
 * between Qt's types and the control's, and passes the control's notifications on as cursor
 * changes and signals. Creation looks up a dispatch id for each listed property, and later reads
 * and writes go through that table. Reads and writes of properties, bands and edges, and calls by
 * name, first deliver the input still held back, then call the control inside a CallScope, and
 * hand failures to Fail. The text of a failed creation is kept, so later calls can say why there
 * is no control.
 */
#include "hosts/qt/control_host.h"

#include "framework/com/registry.h"
#include "framework/com/runtime.h"
#include "framework/com/server.h"
#include "framework/com/text.h"
#include "hosts/core/embedding.h"
#include "hosts/core/member_hints.h"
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
using vandrel::qt::FromUtf16;
using vandrel::qt::Property;
using vandrel::qt::PropertyCount;
using vandrel::qt::TwipsPerPixel;

// Qt assigns these numbers when the program starts, so they differ from other registered events
// but are no compile-time constants: compare with them, do not use them as case labels.
const QEvent::Type vandrel::qt::PumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type vandrel::qt::FrameEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

// The empty u"" joins the stringized name and makes the whole literal UTF-16.
#define VANDREL_QT_PROPERTY_NAME(Name, ...) u"" #Name,
constexpr const char16_t* PropertyNames[] = { VANDREL_PROPERTIES(VANDREL_QT_PROPERTY_NAME) };
#undef VANDREL_QT_PROPERTY_NAME
// The enumeration's values index this table and the table of dispatch ids, so the counts must
// agree; the order has to follow the same property list.
static_assert(std::size(PropertyNames) == PropertyCount);

QString NameOf(Property property)
{
    return QString::fromUtf16(PropertyNames[static_cast<size_t>(property)]);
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
    // Automation's true is -1, not 1, so the test is against VARIANT_FALSE and takes any other
    // value as true.
    static bool From(const Variant& value) { return value.boolVal != VARIANT_FALSE; }
};
// A colour is 32 bits, travelling as VT_I4 whatever its sign.
template<>
struct WidgetValue<uint> {
    // The type asked for is unsigned, yet a VT_I4 is taken as well and its bits reinterpreted:
    // 0xFF0000FF is sent as -16776961, and the cast back gives 0xFF0000FF again.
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
    // The function's own address picks out the module that holds this code, so the folder is the
    // library's and not the application's.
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

// On success the control is embedded and its ids are known. On failure the host is closed again
// and m_error keeps the message for the calls that follow.
bool VandrelAutomationWidget::Host::Create(const QString& className)
{
    std::string name = className.toStdString();
    std::string manifestProblem;
    // The registry wins where it names the class.
    auto installed = ManifestBesideLibrary(manifestProblem).FindClass(name);
    m_clock.start();
    if (auto error = m_core.Create(name, installed ? &*installed : nullptr)) {
        // The manifest's problem is added where the error carries no status of its own. An error
        // with a failing status already has its cause, and a manifest that could not be read would
        // only distract from it.
        if (error->status == S_OK && !manifestProblem.empty())
            error->message += "; " + manifestProblem;
        m_error = QStringLiteral("Cannot create %1: %2").arg(className, QString::fromStdString(error->message));
        Close();
        return false;
    }
    // A name the control does not know does not stop the creation. It is marked DISPID_UNKNOWN,
    // and Ready reports it when that property is first used.
    for (size_t p = 0; p < PropertyCount; ++p) {
        // GetIDsOfNames takes pointers to writable text, so the constant name is copied first.
        std::u16string name = PropertyNames[p];
        LPOLESTR names[] = { name.data() };
        if (FAILED(m_core.Connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &m_dispids[p])))
            m_dispids[p] = DISPID_UNKNOWN;
    }

    LONG width = 0, height = 0;
    // The extent is rounded up to whole pixels so that no edge of the control is cut off. A failed
    // call or an empty extent leaves m_designSize as it was.
    if (SUCCEEDED(m_core.Connection().embedded->GetExtent(&width, &height)) && width > 0 && height > 0)
        m_designSize = QSize(static_cast<int>(std::ceil(width / TwipsPerPixel)), static_cast<int>(std::ceil(height / TwipsPerPixel)));
    return true;
}

void VandrelAutomationWidget::Host::Close()
{
    // The undo steps are dropped while the control is still there, and the held input after it has
    // gone, so nothing queued during the close is left for a later control.
    m_undoStack.clear();
    m_core.Close();
    m_held.clear();
}

void VandrelAutomationWidget::Host::Fail(const ControlError& error)
{
    // The control's run-time error number, else the status with its bits.
    Fail(error.errorNumber ? error.errorNumber : static_cast<int>(error.status), QString::fromStdString(error.message));
}

// Answers true after reporting the failure, so a caller can test and leave in one step; a success
// reports nothing.
bool VandrelAutomationWidget::Host::Failed(const QString& step, HRESULT status)
{
    if (SUCCEEDED(status))
        return false;
    Fail(DecodeFailure(step.toStdString(), status));
    return true;
}

// The gate for Read and Write: without a control or an id it reports the reason and answers false,
// and the caller must not touch the dispatch pointer or the id.
bool VandrelAutomationWidget::Host::Ready(Property property)
{
    if (!m_core.Connection().dispatch) {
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

// Answers a value of exactly `type`, with one exception for colours, or an empty variant once the
// failure has been reported. Get relies on this when it picks a union member without looking at
// the type again.
Variant VandrelAutomationWidget::Host::Read(Property property, VARTYPE type)
{
    if (!Ready(property))
        return {};
    vandrel::container::ExceptionInfo exception;
    Variant result;
    HRESULT status;
    {
        // The inner block ends the scope as soon as the control returns, so the failure below is
        // reported outside it.
        CallScope scope(*this);
        status = vandrel::container::GetProperty(*m_core.Connection().dispatch, Dispid(property), &result, &exception);
    }
    // The step's text is made only for a failure: reads run after every
    // move of a drag.
    auto step = [&] { return QStringLiteral("Reading %1").arg(NameOf(property)); };
    if (FAILED(status)) {
        Fail(DecodeFailure(step().toStdString(), status, &exception));
        return {};
    }
    // A colour with its top bit set is a negative VT_I4, which has no unsigned equal to convert
    // to. It is passed on as it is, and WidgetValue<uint>::From reads the bits.
    if (type == VT_UI4 && result.vt == VT_I4)
        return result;
    Variant value;
    // The control may answer in another numeric type than the widget's: a VT_I2 of 9 asked for as
    // VT_R4 becomes 9.0. If the conversion fails, the message gives the type the control used.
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
        status = vandrel::container::PutProperty(*m_core.Connection().dispatch, Dispid(property), value, &exception);
    }
    if (FAILED(status)) {
        ControlError error = DecodeFailure(QStringLiteral("Setting %1").arg(NameOf(property)).toStdString(), status, &exception);
        vandrel::container::AddRange(error, QString(NameOf(property)).toStdString(), value);
        Fail(error);
    }
    // Reached after a failed put as well, since the return above it is for a property that was not
    // ready.
    ReportChange();
}

template<typename T>
T VandrelAutomationWidget::Host::Get(Property property)
{
    Variant value = Read(property, WidgetValue<T>::type);
    // Zero or false stands in for a failed read, so the result alone does not show the failure;
    // Read has already reported it.
    return value.vt == VT_EMPTY ? T {} : WidgetValue<T>::From(value);
}

template<typename T>
void VandrelAutomationWidget::Host::Put(Property property, T value)
{
    Write(property, WidgetValue<T>::Make(value));
}

// The template bodies are in this source file, so other files can link only to the types
// instantiated here. A new value type needs a WidgetValue specialization and a line for Get and
// for Put.
template short VandrelAutomationWidget::Host::Get<short>(Property);
template float VandrelAutomationWidget::Host::Get<float>(Property);
template bool VandrelAutomationWidget::Host::Get<bool>(Property);
template uint VandrelAutomationWidget::Host::Get<uint>(Property);
template void VandrelAutomationWidget::Host::Put<short>(Property, short);
template void VandrelAutomationWidget::Host::Put<float>(Property, float);
template void VandrelAutomationWidget::Host::Put<bool>(Property, bool);
template void VandrelAutomationWidget::Host::Put<uint>(Property, uint);

void VandrelAutomationWidget::Host::OnPointerShapeChanged(LONG shape)
{
    switch (shape) {
    case 5: m_widget.setCursor(Qt::SizeAllCursor); break;
    case 9: m_widget.setCursor(Qt::SizeHorCursor); break;
    // Any other shape gives up the widget's own cursor, and Qt then shows the parent's, rather
    // than forcing an arrow.
    default: m_widget.unsetCursor(); break;
    }
}

void VandrelAutomationWidget::Host::OnPropertyChanged(DISPID property)
{
    // Set before the signal goes out, so a slot connected to PropertyChanged already finds it
    // true.
    m_settingsChanged = true;
    // One notification makes one signal. The ids found at creation are tried first, then the
    // editing members, and an id in neither is sent as its number in text, so 42 would arrive as
    // "42".
    for (size_t p = 0; p < PropertyCount; ++p) {
        if (m_dispids[p] == property) {
            emit m_widget.PropertyChanged(QString::fromUtf16(PropertyNames[p]));
            return;
        }
    }
    // The editing interface's members keep the ids of the member list.
#define VANDREL_QT_EDITING_NAME(Name, Dispid, ...) \
    if (property == Dispid) { \
        emit m_widget.PropertyChanged(QStringLiteral(#Name)); \
        return; \
    }
    VANDREL_EDITING_PROPERTIES(VANDREL_QT_EDITING_NAME)
#undef VANDREL_QT_EDITING_NAME
    emit m_widget.PropertyChanged(QString::number(property));
}

void VandrelAutomationWidget::Host::OnHandlerError(LONG number, std::u16string_view description)
{
    Fail(static_cast<int>(number), FromUtf16(description));
}

std::optional<OLE_COLOR> VandrelAutomationWidget::Host::OnSystemColor(LONG index)
{
    std::optional<QColor> color = vandrel::qt::PaletteSystemColor(m_widget.palette(), static_cast<int>(index));
    // An index the palette does not cover is answered with nothing, which leaves the choice of
    // colour to the caller.
    if (!color)
        return std::nullopt;
    return vandrel::qt::OleFromColor(*color);
}

// Bands are written through the automation interface and not by dispatch id, so Ready does not
// apply and its check for a control and the delivery of held input are repeated here.
bool VandrelAutomationWidget::Host::PutBand(SHORT index, const vandrel::container::BandValues& band, SHORT selected)
{
    if (!m_core.Automation()) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    PumpHeldInput();
    HRESULT status;
    {
        CallScope scope(*this);
        // The span views the caller's one band without copying it, and `index` says where it goes.
        status = vandrel::container::WriteBands(*m_core.Automation(), std::span(&band, 1), index, selected);
    }
    // The result is kept because ReportChange has to run in either case before the answer is
    // given.
    bool failed = Failed(QStringLiteral("Setting band %1").arg(index), status);
    ReportChange();
    return !failed;
}

// Follows the same order as PutBand: check, held input, scoped call, failure, change report.
bool VandrelAutomationWidget::Host::PutEdge(int index, const vandrel::container::EdgeValues& edge)
{
    if (!m_core.Automation()) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    PumpHeldInput();
    HRESULT status;
    {
        CallScope scope(*this);
        status = vandrel::container::WriteEdge(*m_core.Automation(), index, edge);
    }
    bool failed = Failed(QStringLiteral("Setting edge %1").arg(index), status);
    ReportChange();
    return !failed;
}

namespace {

// Text and other types give no value, which CallByName reports as a type mismatch. An invalid
// QVariant means a read there and does not get this far.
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
        // 2147483647 still fits and stays a VT_I4, while 2147483648 travels as a double. Doubles
        // hold whole numbers exactly up to 2^53; beyond that the value may be rounded.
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

// An unlisted type gives an invalid QVariant. A VT_I4 comes back as int, so a colour such as
// 0xFF0000FF reads as -16776961; writing that int back sends the same bits.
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

// Like the two reads after it, this answers nothing without reporting a failure, and it does not
// deliver held input first: the values are the control's as it stands.
std::optional<vandrel::container::EqualizerValues> VandrelAutomationWidget::Host::ReadEqualizer()
{
    if (!m_core.Connection().control)
        return std::nullopt;
    CallScope scope(*this);
    auto equalizer = vandrel::container::ReadEqualizer(*m_core.Connection().control);
    if (!equalizer)
        return std::nullopt;
    return equalizer.Value();
}

std::optional<vandrel::EqualizerState> VandrelAutomationWidget::Host::ReadEqualizerState()
{
    ComPtr<vandrel::IEqualizerState> equalizer;
    // The control need not offer this interface, and a refusal is treated the same as having no
    // control.
    if (!m_core.Connection().control || FAILED(m_core.Connection().control->QueryInterface(vandrel::IID_IEqualizerState, equalizer.PutVoid())))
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
    if (!m_core.Connection().control || FAILED(m_core.Connection().control.As(model)))
        return std::nullopt;
    // Filled in a local and handed over only after the call worked, so a half-filled model is not
    // returned.
    vandrel::EqualizerModel values;
    CallScope scope(*this);
    if (FAILED(model->GetModel(&values)))
        return std::nullopt;
    return values;
}

// An invalid `value` asks for a read and a valid one for a write. The id is looked up on each call
// instead of in the table, which lets a caller reach members outside the property list.
QVariant VandrelAutomationWidget::Host::CallByName(const QString& name, const QVariant& value)
{
    if (!m_core.Connection().dispatch) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return {};
    }
    std::u16string text = name.toStdU16String();
    LPOLESTR names[] = { text.data() };
    DISPID id = DISPID_UNKNOWN;
    // The control would read the name up to the NUL, so "EQ_Number" followed by a NUL and more
    // text would pass for EQ_Number; it is refused as unknown instead.
    if (text.find(u'\0') != std::u16string::npos
        || FAILED(m_core.Connection().dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        Fail(static_cast<int>(DISP_E_UNKNOWNNAME),
            QStringLiteral("the control has no member %1").arg(name) + QString::fromStdString(vandrel::container::Suggestion(name.toStdString())));
        return {};
    }
    PumpHeldInput();
    vandrel::container::ExceptionInfo exception;
    if (!value.isValid()) {
        Variant result;
        HRESULT status;
        {
            CallScope scope(*this);
            status = vandrel::container::GetProperty(*m_core.Connection().dispatch, id, &result, &exception);
        }
        if (FAILED(status)) {
            Fail(DecodeFailure(QStringLiteral("Reading %1").arg(name).toStdString(), status, &exception));
            return {};
        }
        QVariant answer = FromVariant(result);
        // The read itself worked here, but its type has no Qt counterpart; the caller gets the
        // invalid answer along with the report.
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
        status = vandrel::container::PutProperty(*m_core.Connection().dispatch, id, *argument, &exception);
    }
    // Here the change is reported before any failure, and in both outcomes.
    ReportChange();
    if (FAILED(status)) {
        ControlError error = DecodeFailure(QStringLiteral("Setting %1").arg(name).toStdString(), status, &exception);
        vandrel::container::AddRange(error, name.toStdString(), *argument);
        Fail(error);
        return {};
    }
    // The caller's own value is the sign of success, as failures answer an invalid one. It is not
    // read back, so an adjustment by the control does not show in it.
    return value;
}
