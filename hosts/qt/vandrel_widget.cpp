#include "hosts/qt/vandrel_widget.h"

#include "hosts/qt/control_host.h"
#include "hosts/qt/vandrel_accessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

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
    // Keyboard editing: the control takes the focus on a click and on Tab.
    setFocusPolicy(Qt::StrongFocus);
    vandrel::qt::InstallAccessibleFactory();
    m_host->Create(className);
    connect(this, &VandrelWidget::EditEnd, this, [this](short&, short&) { vandrel::qt::NotifyAccessibleValues(*this); });
    connect(this, &VandrelWidget::editApplied, this, [this] { vandrel::qt::NotifyAccessibleValues(*this); });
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
    // Tab and Shift+Tab move the focus through the markers inside the
    // control; Ctrl+Tab still leaves it, as in Qt's text editors.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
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

void VandrelWidget::wheelEvent(QWheelEvent* event)
{
    int delta = event->angleDelta().y();
    if (delta != 0)
        m_host->HoldWheel(event->position(), delta, ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelWidget::keyPressEvent(QKeyEvent* event)
{
    SHORT shift = ShiftMask(event->modifiers());
    KeyCode code;
    switch (event->key()) {
    case Qt::Key_Tab: code = KeyCode::Tab; break;
    case Qt::Key_Backtab:
        code = KeyCode::Tab;
        shift |= 1;
        break;
    case Qt::Key_Left: code = KeyCode::Left; break;
    case Qt::Key_Right: code = KeyCode::Right; break;
    case Qt::Key_Up: code = KeyCode::Up; break;
    case Qt::Key_Down: code = KeyCode::Down; break;
    case Qt::Key_PageUp: code = KeyCode::PageUp; break;
    case Qt::Key_PageDown: code = KeyCode::PageDown; break;
    case Qt::Key_Home: code = KeyCode::Home; break;
    case Qt::Key_Escape: code = KeyCode::Escape; break;
    default: QWidget::keyPressEvent(event); return;
    }
    m_host->HoldKey(code, shift);
    event->accept();
    if (code == KeyCode::Tab) {
        // Assistive technology follows the focus to the new marker.
        flushInput();
        vandrel::qt::NotifyAccessibleFocus(*this);
    }
}

void VandrelWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_host->HoldFocus(true);
}

void VandrelWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_host->HoldFocus(false);
}

bool VandrelWidget::showReadout() const { return m_host->GetEditingFlag(u"ShowReadout"); }
bool VandrelWidget::keepGrabOffset() const { return m_host->GetEditingFlag(u"KeepGrabOffset"); }
QUndoStack* VandrelWidget::undoStack() const { return &m_host->UndoStack(); }

void VandrelWidget::setShowReadout(bool on)
{
    // The read-out follows the pointer with no button held.
    setMouseTracking(on);
    m_host->SetEditingFlag(u"ShowReadout", on);
}

void VandrelWidget::setKeepGrabOffset(bool on)
{
    m_host->SetEditingFlag(u"KeepGrabOffset", on);
}
