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
short VandrelWidget::EQ_Number() const { return m_host->Integer(Property::EQ_Number); }
void VandrelWidget::setEQ_Number(short value) { m_host->Put(Property::EQ_Number, Variant::Integer(value)); }
uint VandrelWidget::dBF_BackColor() const { return m_host->Color(Property::dBF_BackColor); }
void VandrelWidget::setdBF_BackColor(uint value) { m_host->Put(Property::dBF_BackColor, Variant::Long(static_cast<LONG>(value))); }
uint VandrelWidget::Number_BackColor() const { return m_host->Color(Property::Number_BackColor); }
void VandrelWidget::setNumber_BackColor(uint value) { m_host->Put(Property::Number_BackColor, Variant::Long(static_cast<LONG>(value))); }
uint VandrelWidget::Net_BackColor() const { return m_host->Color(Property::Net_BackColor); }
void VandrelWidget::setNet_BackColor(uint value) { m_host->Put(Property::Net_BackColor, Variant::Long(static_cast<LONG>(value))); }
uint VandrelWidget::Curve_BackColor() const { return m_host->Color(Property::Curve_BackColor); }
void VandrelWidget::setCurve_BackColor(uint value) { m_host->Put(Property::Curve_BackColor, Variant::Long(static_cast<LONG>(value))); }
uint VandrelWidget::BackColor1() const { return m_host->Color(Property::BackColor1); }
void VandrelWidget::setBackColor1(uint value) { m_host->Put(Property::BackColor1, Variant::Long(static_cast<LONG>(value))); }
uint VandrelWidget::BackColor2() const { return m_host->Color(Property::BackColor2); }
void VandrelWidget::setBackColor2(uint value) { m_host->Put(Property::BackColor2, Variant::Long(static_cast<LONG>(value))); }
short VandrelWidget::EQ_Index() const { return m_host->Integer(Property::EQ_Index); }
void VandrelWidget::setEQ_Index(short value) { m_host->Put(Property::EQ_Index, Variant::Integer(value)); }
float VandrelWidget::EQ_F() const { return m_host->Single(Property::EQ_F); }
void VandrelWidget::setEQ_F(float value) { m_host->Put(Property::EQ_F, Variant::Single(value)); }
float VandrelWidget::EQ_Q() const { return m_host->Single(Property::EQ_Q); }
void VandrelWidget::setEQ_Q(float value) { m_host->Put(Property::EQ_Q, Variant::Single(value)); }
float VandrelWidget::EQ_dB() const { return m_host->Single(Property::EQ_dB); }
void VandrelWidget::setEQ_dB(float value) { m_host->Put(Property::EQ_dB, Variant::Single(value)); }
short VandrelWidget::EQ_Type() const { return m_host->Integer(Property::EQ_Type); }
void VandrelWidget::setEQ_Type(short value) { m_host->Put(Property::EQ_Type, Variant::Integer(value)); }
short VandrelWidget::HP_F() const { return m_host->Integer(Property::HP_F); }
void VandrelWidget::setHP_F(short value) { m_host->Put(Property::HP_F, Variant::Integer(value)); }
short VandrelWidget::LP_F() const { return m_host->Integer(Property::LP_F); }
void VandrelWidget::setLP_F(short value) { m_host->Put(Property::LP_F, Variant::Integer(value)); }
bool VandrelWidget::LP_Enable() const { return m_host->Boolean(Property::LP_Enable); }
void VandrelWidget::setLP_Enable(bool value) { m_host->Put(Property::LP_Enable, Variant::Boolean(value)); }
bool VandrelWidget::HP_Enable() const { return m_host->Boolean(Property::HP_Enable); }
void VandrelWidget::setHP_Enable(bool value) { m_host->Put(Property::HP_Enable, Variant::Boolean(value)); }
short VandrelWidget::dB_Max() const { return m_host->Integer(Property::dB_Max); }
void VandrelWidget::setdB_Max(short value) { m_host->Put(Property::dB_Max, Variant::Integer(value)); }
short VandrelWidget::dB_Min() const { return m_host->Integer(Property::dB_Min); }
void VandrelWidget::setdB_Min(short value) { m_host->Put(Property::dB_Min, Variant::Integer(value)); }
short VandrelWidget::LP_Max() const { return m_host->Integer(Property::LP_Max); }
void VandrelWidget::setLP_Max(short value) { m_host->Put(Property::LP_Max, Variant::Integer(value)); }
short VandrelWidget::HP_Max() const { return m_host->Integer(Property::HP_Max); }
void VandrelWidget::setHP_Max(short value) { m_host->Put(Property::HP_Max, Variant::Integer(value)); }
short VandrelWidget::LP_Min() const { return m_host->Integer(Property::LP_Min); }
void VandrelWidget::setLP_Min(short value) { m_host->Put(Property::LP_Min, Variant::Integer(value)); }
short VandrelWidget::HP_Min() const { return m_host->Integer(Property::HP_Min); }
void VandrelWidget::setHP_Min(short value) { m_host->Put(Property::HP_Min, Variant::Integer(value)); }
short VandrelWidget::HLP_Type() const { return m_host->Integer(Property::HLP_Type); }
void VandrelWidget::setHLP_Type(short value) { m_host->Put(Property::HLP_Type, Variant::Integer(value)); }
bool VandrelWidget::Draw_Enble() const { return m_host->Boolean(Property::Draw_Enble); }
void VandrelWidget::setDraw_Enble(bool value) { m_host->Put(Property::Draw_Enble, Variant::Boolean(value)); }

QSize VandrelWidget::sizeHint() const { return m_host->DesignSize(); }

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
