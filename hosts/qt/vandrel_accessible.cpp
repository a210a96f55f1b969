#include "hosts/qt/vandrel_accessible.h"

#include "hosts/qt/vandrel_automation_widget.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>
#include <vector>

namespace vandrel::qt {

namespace {

// What the control shows, from its diagnostic state: the only reading that
// does not move its selection.
struct Item {
    bool band = true;
    int index = 0;
    QString name, value;
    QRect rect;
};

QString Frequency(double F)
{
    if (std::fabs(F) >= 1000)
        return QString::number(F / 1000, 'f', 2) + QStringLiteral(" kHz");
    return QString::number(F, 'f', 0) + QStringLiteral(" Hz");
}

QString TypeName(int type)
{
    switch (type) {
    case 0: return QStringLiteral("peak");
    case 1: return QStringLiteral("high shelf");
    case 2: return QStringLiteral("low shelf");
    }
    return QStringLiteral("?");
}

std::vector<Item> Items(const VandrelAutomationWidget& widget, int* focused = nullptr)
{
    QJsonObject state = QJsonDocument::fromJson(widget.diagnosticState()).object();
    QJsonObject controls = state[QStringLiteral("controls")].toObject();
    QJsonObject canvas = controls[QStringLiteral("Picture1")].toObject();
    QJsonObject focus = state[QStringLiteral("Focused")].toObject();
    std::vector<Item> items;
    auto rectOf = [&](const QJsonObject& element) {
        double left = canvas[QStringLiteral("Left")].toDouble() + element[QStringLiteral("Left")].toDouble();
        double top = canvas[QStringLiteral("Top")].toDouble() + element[QStringLiteral("Top")].toDouble();
        return QRectF(left / 15, top / 15, element[QStringLiteral("Width")].toDouble() / 15,
            element[QStringLiteral("Height")].toDouble() / 15)
            .toAlignedRect();
    };
    if (focused)
        *focused = -1;
    for (const char* array : { "LabelPEQ", "LabelHLP" }) {
        bool band = QLatin1String(array) == QLatin1String("LabelPEQ");
        for (const QJsonValue& value : controls[QLatin1String(array)].toArray()) {
            QJsonObject element = value.toObject();
            if (!element[QStringLiteral("Visible")].toBool())
                continue;
            Item item;
            item.band = band;
            item.index = element[QStringLiteral("Index")].toInt();
            item.rect = rectOf(element);
            if (band) {
                int b = item.index;
                item.name = QStringLiteral("Band %1").arg(b + 1);
                double dB = state[QStringLiteral("Band_dB")][b].toDouble();
                item.value = Frequency(state[QStringLiteral("Band_F")][b].toDouble()) + QStringLiteral(", ")
                    + (dB >= 0 ? QStringLiteral("+") : QString()) + QString::number(dB, 'f', 1) + QStringLiteral(" dB, Q ")
                    + QString::number(state[QStringLiteral("Band_Q")][b].toDouble(), 'f', 2) + QStringLiteral(", ")
                    + TypeName(state[QStringLiteral("Band_Type")][b].toInt());
            } else {
                item.name = item.index == 0 ? QStringLiteral("Low-pass") : QStringLiteral("High-pass");
                item.value = Frequency(state[QStringLiteral("Edge_F")][item.index].toDouble());
            }
            if (focused && focus[QStringLiteral("Kind")].toString() == (band ? QStringLiteral("Band") : QStringLiteral("Edge"))
                && focus[QStringLiteral("Index")].toInt() == item.index)
                *focused = static_cast<int>(items.size());
            items.push_back(item);
        }
    }
    return items;
}

class ItemAccessible;

class WidgetAccessible final : public QAccessibleWidget {
public:
    explicit WidgetAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic, QStringLiteral("Equalizer"))
    {
    }

    VandrelAutomationWidget& Control() const { return *static_cast<VandrelAutomationWidget*>(widget()); }

    int childCount() const override { return static_cast<int>(Items(Control()).size()); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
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
    std::vector<QAccessible::Id> m_children;
};

// A band or edge marker: no object of its own, identified by its position
// among the visible markers.
class ItemAccessible final : public QAccessibleInterface {
public:
    ItemAccessible(const WidgetAccessible& parent, int position)
        : m_widget(&parent.Control())
        , m_position(position)
    {
    }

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
        s.focused = m_widget && m_widget->hasFocus() && focused == m_position;
        return s;
    }
    int Position() const { return m_position; }

private:
    Item Current() const
    {
        if (!m_widget)
            return {};
        std::vector<Item> items = Items(*m_widget);
        return m_position < static_cast<int>(items.size()) ? items[static_cast<size_t>(m_position)] : Item {};
    }

    QPointer<VandrelAutomationWidget> m_widget;
    int m_position;
};

QAccessibleInterface* WidgetAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Children are registered once per position, so their ids stay stable.
    auto& cache = const_cast<WidgetAccessible*>(this)->m_children;
    if (static_cast<int>(cache.size()) <= index)
        cache.resize(static_cast<size_t>(index) + 1, 0);
    QAccessible::Id& id = cache[static_cast<size_t>(index)];
    if (!id || !QAccessible::accessibleInterface(id))
        id = QAccessible::registerAccessibleInterface(new ItemAccessible(*this, index));
    return QAccessible::accessibleInterface(id);
}

int WidgetAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    auto* item = dynamic_cast<const ItemAccessible*>(child);
    return item ? item->Position() : -1;
}

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("VandrelAutomationWidget") && object && object->isWidgetType())
        return new WidgetAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}

void InstallAccessibleFactory()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        installed = true;
    }
}

void NotifyAccessibleFocus(VandrelAutomationWidget& widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    QAccessibleInterface* focused = face ? face->focusChild() : nullptr;
    if (!focused)
        return;
    QAccessibleEvent event(focused, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleValues(VandrelAutomationWidget& widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
    if (!face)
        return;
    for (int i = 0; i < face->childCount(); ++i) {
        if (QAccessibleInterface* item = face->child(i)) {
            QAccessibleEvent event(item, QAccessible::ValueChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

}
