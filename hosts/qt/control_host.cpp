#include "hosts/qt/control_host.h"

#include "hosts/qt/settings_file.h"

#include "framework/com/class_loader.h"
#include "framework/com/property_bag.h"
#include "framework/com/registry.h"

#include <QCoreApplication>

#include <cairo.h>

#include <cmath>
#include <iterator>

using namespace vandrel::com;
using vandrel::qt::ErrorNumberOf;
using vandrel::qt::FromUtf16;
using vandrel::qt::Property;
using vandrel::qt::PropertyCount;
using vandrel::qt::TwipsPerPixel;

const QEvent::Type vandrel::qt::PumpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QString vandrel::qt::FromUtf16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

enum class Kind { Integer, Single, Boolean, Color };

struct PropertyDescription {
    const char16_t* name;
    Kind kind;
};

constexpr PropertyDescription Properties[] = {
    { u"EQ_Number", Kind::Integer },
    { u"dBF_BackColor", Kind::Color },
    { u"Number_BackColor", Kind::Color },
    { u"Net_BackColor", Kind::Color },
    { u"Curve_BackColor", Kind::Color },
    { u"BackColor1", Kind::Color },
    { u"BackColor2", Kind::Color },
    { u"EQ_Index", Kind::Integer },
    { u"EQ_F", Kind::Single },
    { u"EQ_Q", Kind::Single },
    { u"EQ_dB", Kind::Single },
    { u"EQ_Type", Kind::Integer },
    { u"HP_F", Kind::Integer },
    { u"LP_F", Kind::Integer },
    { u"LP_Enable", Kind::Boolean },
    { u"HP_Enable", Kind::Boolean },
    { u"dB_Max", Kind::Integer },
    { u"dB_Min", Kind::Integer },
    { u"LP_Max", Kind::Integer },
    { u"HP_Max", Kind::Integer },
    { u"LP_Min", Kind::Integer },
    { u"HP_Min", Kind::Integer },
    { u"HLP_Type", Kind::Integer },
    { u"Draw_Enble", Kind::Boolean },
};
static_assert(std::size(Properties) == PropertyCount);

const PropertyDescription& Describe(Property property) { return Properties[static_cast<size_t>(property)]; }

VARTYPE VariantTypeOf(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return VT_I2;
    case Kind::Single: return VT_R4;
    case Kind::Boolean: return VT_BOOL;
    case Kind::Color: return VT_I4;
    }
    return VT_EMPTY;
}

QString Hex(HRESULT status)
{
    return QStringLiteral("0x%1").arg(static_cast<uint32_t>(status), 8, 16, QLatin1Char('0'));
}

}

bool VandrelWidget::Host::Create(const QString& className)
{
    auto fail = [&](const QString& why) {
        m_error = QStringLiteral("Cannot create %1: %2").arg(className, why);
        Close();
        return false;
    };
    auto registryPath = DefaultRegistryPath();
    if (!registryPath)
        return fail(QString::fromStdString(registryPath.Error()));
    auto registry = Registry::Load(registryPath.Value());
    if (!registry)
        return fail(QString::fromStdString(registry.Error()));
    auto registration = registry->FindClass(className.toStdString());
    if (!registration) {
        return fail(QStringLiteral("the class is not registered in %1")
                        .arg(QString::fromStdString(registryPath.Value().string())));
    }
    auto factory = GetClassObject(*registration);
    if (!factory)
        return fail(QString::fromStdString(factory.Error()));
    HRESULT status = factory.Value()->CreateInstance(nullptr, IID_IUnknown, m_connection.control.PutVoid());
    if (FAILED(status) || !m_connection.control)
        return fail(QStringLiteral("its class object failed (%1)").arg(Hex(status)));
    if (FAILED(m_connection.control.As(m_connection.dispatch)))
        return fail(QStringLiteral("it has no automation interface"));
    if (FAILED(m_connection.control.As(m_connection.embedded)))
        return fail(QStringLiteral("it cannot be embedded"));
    m_connection.control.As(m_connection.persist);

    for (size_t p = 0; p < PropertyCount; ++p) {
        std::u16string name = Properties[p].name;
        LPOLESTR names[] = { name.data() };
        if (FAILED(m_connection.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &m_dispids[p])))
            m_dispids[p] = DISPID_UNKNOWN;
    }

    // The event interface as the class registered it; its sink answers it
    // by that identifier and as IDispatch.
    IID eventInterface = registration->eventInterface.value_or(IID_NULL);
    m_site = MakeObject<vandrel::qt::ControlSite>(*this, eventInterface);
    IUnknown* sink = static_cast<IEmbeddingSite*>(m_site.Get());
    if (FAILED(m_connection.embedded->SetSite(m_site.Get())))
        return fail(QStringLiteral("it refuses its site"));
    ComPtr<IConnectionPointContainer> points;
    if (SUCCEEDED(m_connection.control.As(points))) {
        if (registration->eventInterface && SUCCEEDED(m_connection.events.Find(*points, eventInterface)))
            m_connection.events.Advise(sink);
        if (SUCCEEDED(m_connection.notify.Find(*points, IID_IPropertyNotifySink)))
            m_connection.notify.Advise(sink);
    }
    if (m_connection.persist)
        m_connection.persist->InitNew();

    LONG width = 0, height = 0;
    if (SUCCEEDED(m_connection.embedded->GetExtent(&width, &height)) && width > 0 && height > 0)
        m_designSize = QSize(static_cast<int>(std::ceil(width / TwipsPerPixel)), static_cast<int>(std::ceil(height / TwipsPerPixel)));
    return true;
}

void VandrelWidget::Host::Close()
{
    m_connection.Disconnect();
    // The control may hold the site a little longer; it calls nobody now.
    if (m_site)
        m_site->Detach();
    m_site.Reset();
    m_connection.Release();
    m_held.clear();
}

void VandrelWidget::Host::FailInvoke(const QString& what, HRESULT status, EXCEPINFO& exception)
{
    if (exception.pfnDeferredFillIn)
        exception.pfnDeferredFillIn(&exception);
    int number = ErrorNumberOf(status);
    QString description;
    if (status == DISP_E_EXCEPTION) {
        number = exception.wCode ? exception.wCode : ErrorNumberOf(exception.scode);
        description = FromUtf16(BstrView(exception.bstrDescription));
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    exception = {};
    if (description.isEmpty())
        description = QStringLiteral("%1 failed (%2)").arg(what, Hex(status));
    else
        description = QStringLiteral("%1: %2").arg(what, description);
    Fail(number, description);
}

bool VandrelWidget::Host::Ready(Property property)
{
    if (!m_connection.dispatch) {
        Fail(static_cast<int>(E_UNEXPECTED), m_error.isEmpty() ? QStringLiteral("no control") : m_error);
        return false;
    }
    if (Dispid(property) == DISPID_UNKNOWN) {
        Fail(static_cast<int>(DISP_E_UNKNOWNNAME),
            QStringLiteral("the control has no property %1").arg(FromUtf16(Describe(property).name)));
        return false;
    }
    // Input Qt delivered before this call reaches the control before it.
    PumpHeldInput();
    return true;
}

bool VandrelWidget::Host::Get(Property property, Variant& value)
{
    if (!Ready(property))
        return false;
    EXCEPINFO exception {};
    Variant result;
    HRESULT status;
    {
        CallScope scope(*this);
        status = GetProperty(*m_connection.dispatch, Dispid(property), &result, &exception);
    }
    QString name = FromUtf16(Describe(property).name);
    if (FAILED(status)) {
        FailInvoke(QStringLiteral("Reading %1").arg(name), status, exception);
        return false;
    }
    Kind kind = Describe(property).kind;
    // A colour is 32 bits, travelling as VT_I4 whatever its sign.
    if (kind == Kind::Color && result.vt != VT_I4)
        status = VariantChangeType(&value, &result, 0, VT_UI4);
    else
        status = VariantChangeType(&value, &result, 0, VariantTypeOf(kind));
    if (FAILED(status)) {
        Fail(ErrorNumberOf(status), QStringLiteral("Reading %1: the control answered a value of type %2").arg(name).arg(result.vt));
        return false;
    }
    return true;
}

void VandrelWidget::Host::Put(Property property, const VARIANT& value)
{
    if (!Ready(property))
        return;
    EXCEPINFO exception {};
    HRESULT status;
    {
        CallScope scope(*this);
        status = PutProperty(*m_connection.dispatch, Dispid(property), value, &exception);
    }
    if (FAILED(status))
        FailInvoke(QStringLiteral("Setting %1").arg(FromUtf16(Describe(property).name)), status, exception);
}

bool VandrelWidget::Host::SaveSettings(const QString& path)
{
    if (!m_connection.persist) {
        m_error = IsLoaded() ? QStringLiteral("the control keeps no settings") : m_error;
        return false;
    }
    PumpHeldInput();
    auto bag = MakeObject<MemoryPropertyBag>();
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_connection.persist->Save(bag.Get(), 1, 1);
    }
    if (FAILED(status)) {
        Fail(ErrorNumberOf(status), QStringLiteral("Saving the settings failed (%1)").arg(Hex(status)));
        return false;
    }
    QString error;
    if (!vandrel::qt::WriteSettingsFile(path, *bag, error)) {
        m_error = error;
        return false;
    }
    return true;
}

bool VandrelWidget::Host::LoadSettings(const QString& path)
{
    if (!m_connection.persist) {
        m_error = IsLoaded() ? QStringLiteral("the control keeps no settings") : m_error;
        return false;
    }
    auto bag = MakeObject<MemoryPropertyBag>();
    QString error;
    if (!vandrel::qt::ReadSettingsFile(path, *bag, error)) {
        m_error = error;
        return false;
    }
    PumpHeldInput();
    auto log = MakeObject<vandrel::qt::ErrorLog>();
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_connection.persist->Load(bag.Get(), log.Get());
    }
    if (FAILED(status) || log->HasError()) {
        int number = log->HasError() ? log->Number() : ErrorNumberOf(status);
        QString description = log->HasError() && !log->Description().empty()
            ? FromUtf16(log->Description())
            : QStringLiteral("failed (%1)").arg(Hex(status));
        Fail(number, QStringLiteral("Loading %1: %2").arg(path, description));
        return false;
    }
    return true;
}

QByteArray VandrelWidget::Host::DiagnosticState()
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

void VandrelWidget::Host::SetExtent(QSize logicalSize)
{
    if (!m_connection.embedded)
        return;
    HRESULT status;
    {
        CallScope scope(*this);
        status = m_connection.embedded->SetExtent(static_cast<LONG>(logicalSize.width() * TwipsPerPixel),
            static_cast<LONG>(logicalSize.height() * TwipsPerPixel));
    }
    if (FAILED(status)) {
        Fail(ErrorNumberOf(status),
            QStringLiteral("Sizing the control to %1 x %2 failed (%3)").arg(logicalSize.width()).arg(logicalSize.height()).arg(Hex(status)));
    }
}

const QImage& VandrelWidget::Host::Frame(QSize logicalSize, qreal devicePixelRatio)
{
    QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * devicePixelRatio)),
        static_cast<int>(std::ceil(logicalSize.height() * devicePixelRatio)));
    if (pixels != m_framePixels || m_frame.devicePixelRatio() != devicePixelRatio) {
        m_framePixels = pixels;
        m_frame = QImage();
        // Cairo draws images of up to 32767 pixels a side.
        if (pixels.width() > MaxFramePixels || pixels.height() > MaxFramePixels) {
            Fail(static_cast<int>(E_INVALIDARG), QStringLiteral("The widget is too large to draw: %1 x %2 pixels")
                    .arg(pixels.width()).arg(pixels.height()));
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

void VandrelWidget::Host::Render(qreal devicePixelRatio)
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
    if (FAILED(status))
        Fail(ErrorNumberOf(status), QStringLiteral("Drawing the control failed (%1)").arg(Hex(status)));
}

void VandrelWidget::Host::PointerShapeChanged(int shape)
{
    switch (shape) {
    case 5: m_widget.setCursor(Qt::SizeAllCursor); break;
    case 9: m_widget.setCursor(Qt::SizeHorCursor); break;
    default: m_widget.unsetCursor(); break;
    }
}

void VandrelWidget::Host::PropertyChanged(DISPID property)
{
    for (size_t p = 0; p < PropertyCount; ++p) {
        if (m_dispids[p] == property) {
            emit m_widget.PropertyChanged(FromUtf16(Properties[p].name));
            return;
        }
    }
    emit m_widget.PropertyChanged(QString::number(property));
}

// Input is held until the event loop comes round again, so that everything
// Qt delivers in one go (a burst of moves and a release that queued up while
// the control was busy) reaches the control's queue together: the first
// move's redraw then dispatches the rest inside its DoEvents, as the
// platform's message loop would. Consecutive moves with the same buttons
// merge into the last, as the platform merges pending pointer moves.
void VandrelWidget::Host::Hold(PointerAction action, QPointF position, SHORT button, SHORT shift)
{
    if (!m_connection.embedded)
        return;
    HeldInput input { action, static_cast<float>(position.x() * TwipsPerPixel),
        static_cast<float>(position.y() * TwipsPerPixel), button, shift };
    if (action == PointerAction::Move && !m_held.empty() && m_held.back().action == PointerAction::Move
        && m_held.back().button == button && m_held.back().shift == shift)
        m_held.back() = input;
    else
        m_held.push_back(input);
    SchedulePump();
}

void VandrelWidget::Host::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QCoreApplication::postEvent(&m_widget, new QEvent(vandrel::qt::PumpEvent));
}

void VandrelWidget::Host::PostHeldInput()
{
    if (!m_connection.embedded)
        return;
    // Taken first: posting may not call back, but a failing post must not
    // leave input to be posted twice.
    std::vector<HeldInput> held;
    held.swap(m_held);
    for (const HeldInput& input : held) {
        HRESULT status = m_connection.embedded->PostPointer(input.action, input.x, input.y, input.button, input.shift);
        if (FAILED(status)) {
            Fail(ErrorNumberOf(status), QStringLiteral("The control refused mouse input (%1)").arg(Hex(status)));
            break;
        }
    }
    held.clear();
    if (m_held.empty())
        m_held.swap(held);  // keeps the capacity
}

void VandrelWidget::Host::PumpHeldInput()
{
    // Inside a call into the control, its own DoEvents collects the input;
    // what is left then goes at the pump already scheduled.
    if (!m_connection.embedded || m_callDepth > 0)
        return;
    CallScope scope(*this);
    while (!m_held.empty()) {
        PostHeldInput();
        m_connection.embedded->Pump();
    }
}
