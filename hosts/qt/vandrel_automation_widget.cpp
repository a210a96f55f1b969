/*
 * Turns Qt's widget events into input for an embedded control and paints the frames that control
 * draws, with a Host object doing the work on the control itself. Mouse, wheel, key and focus
 * events are translated to the control's codes and held in the host; a posted pump event, or
 * flushInput, hands them over. Property accessors go to the host by property id, and the editing
 * flags and menu commands by name. If the control could not be created, the widget lives on and
 * paints the host's error text. The band menu is built from the model each time it opens, and its
 * choices go back as property writes.
 */
#include "hosts/qt/vandrel_automation_widget.h"

#include "hosts/qt/control_host.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace vandrel::com;
using vandrel::qt::Property;

namespace {

// One button in the control's numbering. The 0 for other buttons tells the press and release
// handlers not to forward the event.
SHORT ButtonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// All held buttons at once, with the same values as ButtonCode used as bits: left and middle
// together give 1 + 4 = 5.
SHORT ButtonMask(Qt::MouseButtons buttons)
{
    return static_cast<SHORT>((buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0)
        | (buttons & Qt::MiddleButton ? 4 : 0));
}

// Shift is 1, Control 2 and Alt 4, added together: Shift+Alt gives 5.
SHORT ShiftMask(Qt::KeyboardModifiers modifiers)
{
    return static_cast<SHORT>((modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0));
}

}

VandrelAutomationWidget::VandrelAutomationWidget(QWidget* parent)
    : VandrelAutomationWidget(QString::fromLatin1(DefaultClassName), parent)
{
}

VandrelAutomationWidget::VandrelAutomationWidget(const QString& className, QWidget* parent)
    : QWidget(parent)
    , m_host(std::make_unique<Host>(*this))
{
    // The control paints every pixel of its extent.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keyboard editing: the control takes the focus on a click and on Tab.
    setFocusPolicy(Qt::StrongFocus);
    // A failure here does not stop the construction; callers learn of it from isLoaded and
    // errorString.
    m_host->Create(className);
}

// Defined here and not in the header, where Host is only declared: deleting it through the
// unique_ptr needs the complete type.
VandrelAutomationWidget::~VandrelAutomationWidget() = default;

bool VandrelAutomationWidget::isLoaded() const { return m_host->IsLoaded(); }
QString VandrelAutomationWidget::errorString() const { return m_host->Error(); }

// Each property through Invoke, by the dispatch id the control gave for its name.
#define VANDREL_WIDGET_ACCESSORS(Name, Dispid, Type, ...) \
    VandrelAutomationWidget::Type VandrelAutomationWidget::Name() const { return m_host->Get<Type>(Property::Name); } \
    void VandrelAutomationWidget::set##Name(Type value) { m_host->Put(Property::Name, value); }
// Expands to one getter and one setter for each entry of the list, such as EQ_F and setEQ_F. The
// header expands the same list for the declarations, so the two cannot drift apart.
VANDREL_PROPERTIES(VANDREL_WIDGET_ACCESSORS)
#undef VANDREL_WIDGET_ACCESSORS

QSize VandrelAutomationWidget::sizeHint() const
{
    return m_host->DesignSize();
}

bool VandrelAutomationWidget::event(QEvent* event)
{
    // The host's own two event types end here and do not reach QWidget.
    if (event->type() == vandrel::qt::PumpEvent) {
        m_host->PumpEventArrived();
        return true;
    }
    if (event->type() == vandrel::qt::FrameEvent) {
        m_host->FrameEventArrived();
        return true;
    }
    // The control's system colours are the palette's.
    if (event->type() == QEvent::PaletteChange)
        m_host->PaletteChanged();
    // Tab and Shift+Tab move the focus through the markers inside the
    // control; Ctrl+Tab still leaves it, as in Qt's text editors.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & Qt::ControlModifier)) {
            // Called directly because QWidget::event would take Tab as a move to the next widget
            // before keyPressEvent saw it. Answering true keeps the event from being handled
            // twice.
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void VandrelAutomationWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_host->IsLoaded()) {
        // The widget is marked as painting itself opaquely, so Qt clears nothing beforehand;
        // without this fill old pixels would stay behind the text.
        painter.fillRect(rect(), palette().window());
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_host->Error());
        return;
    }
    // The frame is opaque (the control paints its whole extent), so the
    // default blend is a copy, and Qt's fastest one onto an RGB32 window;
    // only what is exposed or changed is copied.
    const qreal ratio = devicePixelRatioF();
    // The frame is in device pixels while the exposed rectangles are in logical ones, so the
    // source is scaled: at ratio 1.5, a rectangle at 10, 20 of 100 x 40 is taken from 15, 30 at
    // 150 x 60.
    const QImage& frame = m_host->Frame(size(), ratio);
    for (const QRect& rect : event->region())
        painter.drawImage(QRectF(rect), frame, QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio));
    m_host->RepaintBeyond(event->region());
}

void VandrelAutomationWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_host->SetExtent(size());
}

void VandrelAutomationWidget::mousePressEvent(QMouseEvent* event)
{
    // Buttons the control has no code for are not forwarded, yet the event is accepted and so does
    // not travel on to the parent widget.
    if (SHORT button = ButtonCode(event->button()))
        m_host->Hold(PointerAction::Down, event->position(), button, ShiftMask(event->modifiers()));
    event->accept();
}

// The second press of a double click: with the left button a double-click
// of its own (it adds a band on the empty graph and resets a marker's
// gain), with another a press like the first.
void VandrelAutomationWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // Qt sends this in place of the second press, and the release that follows still arrives in
    // mouseReleaseEvent. The 1 is the left button's code.
    m_host->Hold(PointerAction::DoubleClick, event->position(), 1, ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelAutomationWidget::mouseMoveEvent(QMouseEvent* event)
{
    // A move has no button of its own in Qt, so the set of held buttons is passed; it is 0 for a
    // move without a button.
    m_host->Hold(PointerAction::Move, event->position(), ButtonMask(event->buttons()), ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelAutomationWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Takes the button that was let go; the set of held buttons no longer contains it at this
    // point.
    if (SHORT button = ButtonCode(event->button()))
        m_host->Hold(PointerAction::Up, event->position(), button, ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelAutomationWidget::flushInput() { m_host->PumpHeldInput(); }
quint64 VandrelAutomationWidget::renderedFrames() const { return m_host->RenderedFrames(); }
quint64 VandrelAutomationWidget::renderedPixels() const { return m_host->RenderedPixels(); }
QImage VandrelAutomationWidget::toImage(qreal devicePixelRatio) const
{
    // Zero, the default argument, or a negative ratio selects the widget's own.
    return m_host->WholeImage(size(), devicePixelRatio > 0 ? devicePixelRatio : devicePixelRatioF());
}
QByteArray VandrelAutomationWidget::diagnosticState() const { return m_host->DiagnosticState(); }
bool VandrelAutomationWidget::saveSettings(const QString& path) { return m_host->SaveSettings(path); }
bool VandrelAutomationWidget::loadSettings(const QString& path) { return m_host->LoadSettings(path); }
bool VandrelAutomationWidget::savePreset(const QString& path) { return m_host->SavePreset(path); }
bool VandrelAutomationWidget::loadPreset(const QString& path) { return m_host->LoadPreset(path); }

void VandrelAutomationWidget::wheelEvent(QWheelEvent* event)
{
    // Vertical movement alone counts. A purely horizontal scroll has a delta of 0 and is accepted
    // without reaching the control.
    int delta = event->angleDelta().y();
    if (delta != 0)
        m_host->HoldWheel(event->position(), delta, ShiftMask(event->modifiers()));
    event->accept();
}

void VandrelAutomationWidget::keyPressEvent(QKeyEvent* event)
{
    SHORT shift = ShiftMask(event->modifiers());
    KeyCode code;
    switch (event->key()) {
    case Qt::Key_Tab: code = KeyCode::Tab; break;
    // Qt reports Shift+Tab as a key of its own. The control gets it as Tab with the Shift bit, set
    // here even if the modifiers lack it.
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
    case Qt::Key_Menu: code = KeyCode::Menu; break;
    case Qt::Key_F10: code = KeyCode::F10; break;
    // Keys the control has no use for go to the base class, which leaves them for the parent
    // widget; the return skips the accept below.
    default: QWidget::keyPressEvent(event); return;
    }
    m_host->HoldKey(code, shift);
    event->accept();
    if (code == KeyCode::Tab) {
        // Assistive technology follows the focus to the new marker.
        flushInput();
        emit focusedMarkerChanged();
    }
}

void VandrelAutomationWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_host->HoldFocus(true);
}

void VandrelAutomationWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_host->HoldFocus(false);
}

// The two editing flags are not in the property list, so they have no generated accessors and are
// reached by name.
bool VandrelAutomationWidget::showReadout() const { return m_host->GetEditingFlag(u"ShowReadout"); }
bool VandrelAutomationWidget::keepGrabOffset() const { return m_host->GetEditingFlag(u"KeepGrabOffset"); }
QUndoStack* VandrelAutomationWidget::undoStack() const { return &m_host->UndoStack(); }

void VandrelAutomationWidget::setShowReadout(bool on)
{
    // The read-out follows the pointer with no button held.
    setMouseTracking(on);
    m_host->SetEditingFlag(u"ShowReadout", on);
}

void VandrelAutomationWidget::setKeepGrabOffset(bool on)
{
    m_host->SetEditingFlag(u"KeepGrabOffset", on);
}

QMenu* VandrelAutomationWidget::bandMenu() const { return m_bandMenu; }

void VandrelAutomationWidget::RunBandCommand(short band, int code)
{
    // The order matters: BandCommand carries no band number and acts on the selected band, so the
    // selection has to come first.
    m_host->CallByName(QStringLiteral("EQ_Index"), QVariant::fromValue<short>(band));
    m_host->CallByName(QStringLiteral("BandCommand"), QVariant::fromValue<short>(static_cast<short>(code)));
}

// Opens nothing when the model cannot be read or the band is out of range, which also guards the
// array access below.
void VandrelAutomationWidget::ShowBandMenu(short band, float x, float y)
{
    const std::optional<vandrel::EqualizerModel> model = m_host->ReadModel();
    if (!model || band < 0 || band >= vandrel::ModelEqualizer::Bands)
        return;
    const vandrel::ModelBand& values = model->equalizer.bands[band];
    // Made on first use, owned by the widget and reused, so the pointer from bandMenu() stays the
    // same while its entries are replaced.
    if (!m_bandMenu)
        m_bandMenu = new QMenu(this);
    m_bandMenu->clear();
    m_bandMenu->setTitle(tr("Band %1").arg(band + 1));
    // One entry for each band type, the band's current one ticked. The command code is the base
    // code plus the type, so type 2 sends TypeBandCommand + 2. Band and type are captured by value
    // because the choice comes after this function has returned.
    for (int type = 0; type < vandrel::model::BandTypeCount; ++type) {
        const vandrel::model::BandTypeNames* names = vandrel::model::NamesOfBandType(type);
        QAction* action = m_bandMenu->addAction(QString::fromUtf8(names->label.data(), static_cast<qsizetype>(names->label.size())),
            this, [this, band, type] { RunBandCommand(band, vandrel::model::TypeBandCommand + type); });
        action->setCheckable(true);
        action->setChecked(values.type == type);
    }
    m_bandMenu->addSeparator();
    QAction* on = m_bandMenu->addAction(tr("On"), this, [this, band] { RunBandCommand(band, vandrel::model::ToggleBandCommand); });
    on->setCheckable(true);
    // Shows the state read above. The entry sends a toggle and not a wanted state, and the tick is
    // set afresh from the model at the next opening.
    on->setChecked(values.enabled != 0);
    m_bandMenu->addAction(tr("Reset gain to 0 dB"), this, [this, band] { RunBandCommand(band, vandrel::model::ResetGainBandCommand); });
    m_bandMenu->addAction(tr("Delete band"), this, [this, band] { RunBandCommand(band, vandrel::model::DeleteBandCommand); });
    // Twips to the nearest pixel, so 10.4 gives 10 and 10.5 gives 11. The clamp comes before the
    // conversion because a float can exceed what an int holds.
    const QPoint at(static_cast<int>(std::lround(std::clamp(x / vandrel::model::TwipsPerPixel, -1e6, 1e6))),
        static_cast<int>(std::lround(std::clamp(y / vandrel::model::TwipsPerPixel, -1e6, 1e6))));
    // Returns at once, whereas exec would run a nested event loop inside the caller.
    m_bandMenu->popup(mapToGlobal(at));
}

QVariant VandrelAutomationWidget::dynamicCall(const QString& name, const QVariant& value)
{
    return m_host->CallByName(name, value);
}

bool VandrelAutomationWidget::putBand(short index, float F, float Q, float dB, short type, short selected)
{
    // F, Q and dB are all floats, so the compiler would not notice a swap: their order must match
    // the fields of BandValues.
    return m_host->PutBand(index, vandrel::container::BandValues { F, Q, dB, type }, selected);
}

bool VandrelAutomationWidget::putEdge(int index, short F, short minimum, short maximum, bool enabled, short slope)
{
    // The cutoff, its two limits and the slope are all shorts and are filled by position too, so
    // their order must match EdgeValues.
    return m_host->PutEdge(index, vandrel::container::EdgeValues { F, minimum, maximum, enabled, slope });
}
