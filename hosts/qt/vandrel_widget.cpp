#include "hosts/qt/vandrel_widget.h"

#include "hosts/qt/control_host.h"

#include <QMouseEvent>
#include <QPainter>

using namespace vandrel::com;
using vandrel::qt::Property;

namespace {

SHORT ButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

SHORT ButtonMask(Qt::MouseButtons buttons)
{
    return static_cast<SHORT>((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
        | (buttons & Qt::MiddleButton ? 4 : 0));
}

SHORT ShiftMask(Qt::KeyboardModifiers modifiers)
{
    return static_cast<SHORT>((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0));
}

}

VandrelWidget::VandrelWidget(QWidget* parent)
    : VandrelWidget(QString::fromLatin1(DefaultClassName), parent)
{
}

VandrelWidget::VandrelWidget(const QString& className, QWidget* parent)
    : QWidget(parent)
    , m_host(std::make_unique<Host>(*this))
{
    // The control paints every pixel of its extent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_host->Create(className);
}

VandrelWidget::~VandrelWidget() = default;

bool VandrelWidget::isLoaded() const { return m_host->IsLoaded(); }
QString VandrelWidget::errorString() const { return m_host->Error(); }

// Each property through Invoke, by the dispatch id the control gave for its name.
#define VANDREL_WIDGET_ACCESSORS(Name, Dispid, Type, ...) \
    VandrelWidget::Type VandrelWidget::Name() const { return m_host->Get<Type>(Property::Name); } \
    void VandrelWidget::set##Name(Type value) { m_host->Put(Property::Name, value); }
VANDREL_PROPERTIES(VANDREL_WIDGET_ACCESSORS)
#undef VANDREL_WIDGET_ACCESSORS

QSize VandrelWidget::sizeHint() const
{
    return m_host->DesignSize();
}

bool VandrelWidget::event(QEvent* event)
{
    if (event->type() == vandrel::qt::PumpEvent) {
        m_host->PumpEventArrived();
        return true;
    }
    return QWidget::event(event);
}

void VandrelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_host->IsLoaded()) {
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_host->Error());
        return;
    }
    // The frame is opaque (the control paints its whole extent), so the
    // default blend is a copy, and Qt's fastest one onto an RGB32 window.
    painter.drawImage(QPointF(0, 0), m_host->Frame(size(), devicePixelRatioF()));
}

void VandrelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_host->SetExtent(size());
}

void VandrelWidget::mousePressEvent(QMouseEvent* event)
{
    if (SHORT button = ButtonCode(event->button()))
        m_host->Hold(PointerAction::Down, event->position(), button, ShiftMask(event->modifiers()));
    event->accept();
}

// The second press of a double click is a press like the first.
void VandrelWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void VandrelWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_host->Hold(PointerAction::Move, event->position(), ButtonMask(event->buttons()), ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (SHORT button = ButtonCode(event->button()))
        m_host->Hold(PointerAction::Up, event->position(), button, ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelWidget::flushInput() { m_host->PumpHeldInput(); }
quint64 VandrelWidget::renderedFrames() const { return m_host->RenderedFrames(); }
QByteArray VandrelWidget::diagnosticState() const { return m_host->DiagnosticState(); }
bool VandrelWidget::saveSettings(const QString& path) { return m_host->SaveSettings(path); }
bool VandrelWidget::loadSettings(const QString& path) { return m_host->LoadSettings(path); }
