// VandrelAutomationWidget for assistive technology: the widget's accessible
// interface has one child for each visible band marker and edge marker,
// named ("Band 3", "High-pass") with its values as text ("1.00 kHz, +6.0
// dB, Q 2.00, peak"), read from the control's typed model. The module
// installs its factory when the library loads and follows the widget's
// signals: focus events as the keyboard focus moves between markers, value
// events after every edit, undo and redo. The widget knows nothing of it.

#include "hosts/qt/control_host.h"
#include "hosts/qt/vandrel_automation_widget.h"
#include "vandrel/Model.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <cmath>
#include <vector>

namespace vandrel::qt {

namespace {

// What assistive technology is told about one marker, rebuilt from the model on every query
// instead of being kept. The rectangle is in the widget's own pixels; ItemAccessible::rect turns
// it into screen coordinates.
struct Item {
    bool band = true;
    // Switched off (the band, or everything while bypassed): said in the
    // value and shown as a disabled state.
    bool off = false;
    // The band or edge number in the model, counted from 0. It is not the position in the list
    // that Items returns, which skips hidden markers.
    int index = 0;
    QString name, value;
    QRect rect;
};

// The unit is chosen before rounding: 1000 reads "1.00 kHz" and 12500 reads "12.50 kHz", while
// 999.6 is still below the limit and reads "1000 Hz".
QString Frequency(double F)
{
    if (std::fabs(F) >= 1000)
        return QString::number(F / 1000, 'f', 2) + QStringLiteral(" kHz");
    return QString::number(F, 'f', 0) + QStringLiteral(" Hz");
}

// A type code without an entry in the name table reads as "?". The length is passed along with the
// data, so the text need not end in a null.
QString TypeName(int type)
{
    const model::BandTypeNames* names = model::NamesOfBandType(type);
    return names ? QString::fromLatin1(names->text.data(), static_cast<qsizetype>(names->text.size())) : QStringLiteral("?");
}

// Converts from twips and rounds outwards, so the result covers the whole marker: 5 pixels wide
// from 10.4 ends at 15.4 and becomes 10 to 16, 6 wide.
QRect PixelRect(const ModelRect& rect)
{
    return QRectF(rect.left / model::TwipsPerPixel, rect.top / model::TwipsPerPixel, rect.width / model::TwipsPerPixel,
        rect.height / model::TwipsPerPixel)
        .toAlignedRect();
}

// The visible markers, bands first, from the control's model, which moves
// no selection.
std::vector<Item> Items(const VandrelAutomationWidget& widget, int* focused = nullptr)
{
    // Set before anything can return, so the caller reads -1 when there is no model or when the
    // focused marker is hidden.
    if (focused)
        *focused = -1;
    std::vector<Item> items;
    const std::optional<EqualizerModel> state = ModelReader::Read(widget);
    // Without a model the widget simply has no children; callers need no separate error path.
    if (!state)
        return items;
    const ModelEqualizer& equalizer = state->equalizer;
    auto add = [&](bool band, int index, const ModelRect& rect) {
        // A hidden marker takes no place in the list, so later ones move up: with bands 0 and 2
        // visible and 1 hidden, "Band 3" stands at position 1.
        if (!rect.visible)
            return;
        Item item;
        item.band = band;
        item.index = index;
        item.rect = PixelRect(rect);
        if (band) {
            const ModelBand& values = equalizer.bands[index];
            const double dB = values.dB;
            item.name = QStringLiteral("Band %1").arg(index + 1);
            // The number brings its own minus sign, so a plus is added for zero and above: 6 reads
            // "+6.0", -3 reads "-3.0".
            item.value = Frequency(values.F) + QStringLiteral(", ") + (dB >= 0 ? QStringLiteral("+") : QString())
                + QString::number(dB, 'f', 1) + QStringLiteral(" dB, Q ") + QString::number(static_cast<double>(values.Q), 'f', 2)
                + QStringLiteral(", ") + TypeName(values.type);
            item.off = values.enabled == 0 || equalizer.bypass != 0;
        } else {
            item.name = index == model::LowPass ? QStringLiteral("Low-pass") : QStringLiteral("High-pass");
            item.value = Frequency(equalizer.edges[index].F);
            item.off = equalizer.bypass != 0;
        }
        // Bypass wins over the band's own switch: a band that is off while everything is bypassed
        // reads "bypassed", not "off".
        if (item.off)
            item.value += equalizer.bypass != 0 ? QStringLiteral(", bypassed") : QStringLiteral(", off");
        const auto kind = band ? EqualizerModel::Focus::Band : EqualizerModel::Focus::Edge;
        // Compared before the item is appended, when the list's size is the position this item is
        // about to take.
        if (focused && state->focus == kind && state->focusIndex == index)
            *focused = static_cast<int>(items.size());
        items.push_back(item);
    };
    // Bands before edges, in index order. This order defines the child positions that
    // ItemAccessible stores, so every caller has to get it from here.
    for (int b = 0; b < ModelEqualizer::Bands; ++b)
        add(true, b, state->bandMarkers[b]);
    for (int e = 0; e < ModelEqualizer::Edges; ++e)
        add(false, e, state->edgeMarkers[e]);
    return items;
}

void NotifyFocus(VandrelAutomationWidget& widget);
void NotifyValues(VandrelAutomationWidget& widget);

class ItemAccessible;

class WidgetAccessible final : public QAccessibleWidget {
public:
    explicit WidgetAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic, QStringLiteral("Equalizer"))
    {
    }

    // The cast holds because Factory creates this interface for objects that matched the widget's
    // class name.
    VandrelAutomationWidget& Control() const { return *static_cast<VandrelAutomationWidget*>(widget()); }

    int childCount() const override { return static_cast<int>(Items(Control()).size()); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    // The marker focused in the model, whether or not the widget has the keyboard focus;
    // ItemAccessible::state checks both.
    QAccessibleInterface* focusChild() const override
    {
        int focused = -1;
        Items(Control(), &focused);
        return focused >= 0 ? child(focused) : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QStringLiteral("Equalizer");
        return QAccessibleWidget::text(t);
    }

private:
    // Qt's ids of the child interfaces, indexed by position; 0 marks a position not asked for yet.
    // Filled by child().
    std::vector<QAccessible::Id> m_children;
};

// A band or edge marker: no object of its own, identified by its position
// among the visible markers.
class ItemAccessible final : public QAccessibleInterface {
public:
    // Keeps the widget and the position, not the parent interface, which parent() asks Qt for when
    // needed.
    ItemAccessible(const WidgetAccessible& parent, int position)
        : m_widget(&parent.Control())
        , m_position(position)
    {
    }

    // Turns false when the widget is gone or when fewer markers are visible than this position
    // needs.
    bool isValid() const override { return m_widget && m_position < static_cast<int>(Items(*m_widget).size()); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_widget ? QAccessible::queryAccessibleInterface(m_widget) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        Item item = Current();
        switch (t) {
        case QAccessible::Name: return item.name;
        case QAccessible::Value: return item.value;
        case QAccessible::Description: return item.name + QStringLiteral(": ") + item.value;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!m_widget)
            return {};
        // When the marker is gone the default item supplies an empty rectangle, so the answer has
        // no size.
        QRect local = Current().rect;
        return QRect(m_widget->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Slider; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        int focused = -1;
        if (m_widget)
            Items(*m_widget, &focused);
        // The model remembers its focused marker while the keyboard is elsewhere, so the widget's
        // own focus is required as well.
        s.focused = m_widget && m_widget->hasFocus() && focused == m_position;
        s.disabled = Current().off;
        return s;
    }
    int Position() const { return m_position; }

private:
    // Reads the model anew on each call, so the answers follow edits without any update step. A
    // position past the end gives a blank item, with empty texts and not disabled.
    Item Current() const
    {
        if (!m_widget)
            return {};
        std::vector<Item> items = Items(*m_widget);
        return m_position < static_cast<int>(items.size()) ? items[static_cast<size_t>(m_position)] : Item {};
    }

    // Clears itself when the widget is destroyed. Qt can still hold this interface then, which is
    // why the methods test it before use.
    QPointer<VandrelAutomationWidget> m_widget;
    // A place in the list, not a band number: when a marker before it is hidden or shown, the same
    // object describes a different marker.
    int m_position;
};

QAccessibleInterface* WidgetAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Children are registered once per position, so their ids stay stable.
    auto& cache = const_cast<WidgetAccessible*>(this)->m_children;
    // Grows to the position asked for: a first request for child 5 makes six entries, five of them
    // still 0.
    if (static_cast<int>(cache.size()) <= index)
        cache.resize(static_cast<size_t>(index) + 1, 0);
    QAccessible::Id& id = cache[static_cast<size_t>(index)];
    // Registers on first use, and again if Qt no longer knows the id. Registration hands the new
    // object to Qt's cache, so it is not deleted here.
    if (!id || !QAccessible::accessibleInterface(id))
        id = QAccessible::registerAccessibleInterface(new ItemAccessible(*this, index));
    return QAccessible::accessibleInterface(id);
}

int WidgetAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Null or an interface of another kind gives -1.
    auto* item = dynamic_cast<const ItemAccessible*>(child);
    return item ? item->Position() : -1;
}

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // Qt offers the class names of an object from the most derived up to its bases, so a subclass
    // of the widget is matched when its base's name comes round.
    if (className != QLatin1String("VandrelAutomationWidget") || !object || !object->isWidgetType())
        return nullptr;
    // Qt keeps the interface for the widget's life, so this runs once a widget.
    auto* widget = static_cast<VandrelAutomationWidget*>(object);
    // EditEnd closes a whole edit, so a drag is announced once and not at each mouse move. The
    // widget is also the context object, which ends the connections with it.
    QObject::connect(widget, &VandrelAutomationWidget::EditEnd, widget, [widget](short&, short&) { NotifyValues(*widget); });
    QObject::connect(widget, &VandrelAutomationWidget::editApplied, widget, [widget] { NotifyValues(*widget); });
    QObject::connect(widget, &VandrelAutomationWidget::focusedMarkerChanged, widget, [widget] { NotifyFocus(*widget); });
    return new WidgetAccessible(widget);
}

void NotifyFocus(VandrelAutomationWidget& widget)
{
    // Without an assistive client this returns before the model is read.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    QAccessibleInterface* focused = face ? face->focusChild() : nullptr;
    // No marker has the focus, or the focused one is hidden: there is nothing to announce.
    if (!focused)
        return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void NotifyValues(VandrelAutomationWidget& widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    if (!face)
        return;
    // Goes through every visible marker and not just the edited one, since the signals' arguments
    // are not passed on and an undo names no marker.
    for (int i = 0; i < face->childCount(); ++i) {
        // The model is read again for each child, so one that has vanished since the count comes
        // back null and is skipped.
        if (QAccessibleInterface* item = face->child(i)) {
            QAccessibleEvent event(item, QAccessible::ValueChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// When the library loads: every widget it makes has its interface.
const bool FactoryInstalled = [] {
    // Runs as a side effect of initialising the constant; the value true has no other use.
    QAccessible::installFactory(Factory);
    return true;
}();

}

}
