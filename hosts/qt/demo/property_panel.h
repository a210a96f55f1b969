#pragma once

// The panel beside the graph: an editor for each property of the control,
// made from the member lists (vandrel/Members.h), the automation
// properties and the editing interface's, each named after its property.
// Colours show as a swatch with their #RRGGBB, or a system colour's name. Editing writes the property at once and reads them all back;
// refresh() reads them all back, and the event slots show what a drag
// changed without asking the control.

#include <QColor>
#include <QList>
#include <QWidget>

#include <utility>

class VandrelWidget;

class PropertyPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(VandrelWidget& control, QWidget* parent = nullptr);

    void refresh();

    // What the events report, shown in the editors of the properties they
    // mirror.
    void showBand(short index, float f, float q, float dB, short type);
    void showEdge(short index, float f);

    static uint ToOleColor(const QColor& color);

    struct Row;

private:
    QWidget* makeEditor(const Row& row);
    QVariant read(const Row& row);
    // Shows `value` in the row's editor without writing it.
    void show(const Row& row, const QVariant& value);
    void show(const char* property, const QVariant& value);
    void write(const Row& row, const QVariant& value);
    void pickColour(const Row& row);

    VandrelWidget& m_control;
    QList<std::pair<const Row*, QWidget*>> m_editors;
};
