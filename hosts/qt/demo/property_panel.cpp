/*
 * Builds a form of editors from a constant table of rows and keeps it in step with the control. An
 * edit goes through write(), which converts the value to the property's type, hands it to the
 * control and then calls refresh() to read the shown rows back. Values coming from the control go
 * through show(), which blocks the editor's signals so that displaying a value does not write it
 * again. The editors' slots and m_editors refer to rows of the table by address, so the table has
 * to outlive the panel.
 */
#include "hosts/qt/demo/property_panel.h"

#include "hosts/qt/vandrel_widget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

// Picks both the editor makeEditor() builds and the type Typed() sends. The row macros paste these
// names from the Type column of the member lists, so the two must agree.
enum class Kind {
    Integer,
    Single,
    Boolean,
    Color
};

// An aggregate that the two row macros fill in member order, so moving a field means changing both
// macros.
struct PropertyPanel::Row {
    const char* name;
    Kind kind;
    const char* label;
    // Limits as the control counts them, before Offset() is added. For a row with choices, the
    // minimum is also the code of the first choice.
    double minimum, maximum;
    // Labels separated by '|', or an empty string for a row without choices. It must not be null,
    // since makeEditor() looks at its first character.
    const char* choices;
    // On the control's editing interface, reached by name (dynamicCall).
    bool editing;

    std::string_view Name() const { return name; }
    // An index counts from 1 on screen, as the band markers are numbered.
    int Offset() const { return Name().ends_with("_Index") ? 1 : 0; }
    // BandCommand acts on the selected band (the graph's band menu offers
    // it) and holds no value to show.
    bool Shown() const { return Name() != "BandCommand"; }
};

namespace {

using Row = PropertyPanel::Row;

#define VANDREL_DEMO_ROW(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices) \
    { #Name, Kind::Type, Label, Minimum, Maximum, Choices, false },
#define VANDREL_DEMO_EDITING_ROW(Name, Dispid, Type, Persisted, Default, Label, Minimum, Maximum, Choices) \
    { #Name, Kind::Type, Label, Minimum, Maximum, Choices, true },
// Static storage matters here: the panel keeps addresses of these rows and compares them to find
// an editor.
constexpr Row Rows[] = { VANDREL_PROPERTIES(VANDREL_DEMO_ROW) VANDREL_EDITING_PROPERTIES(VANDREL_DEMO_EDITING_ROW) };
#undef VANDREL_DEMO_ROW
#undef VANDREL_DEMO_EDITING_ROW

// The groups, by the prefix of the property's name; colours have a group of
// their own, and what no group claims goes last.
struct Group {
    const char* title;
    std::initializer_list<std::string_view> prefixes;
};
// GroupOf() returns the last two entries by position, so a group inserted before them shifts those
// indexes. The order here is also the order of the boxes in the panel.
const Group Groups[] = {
    { "Bands", { "EQ_" } },
    { "Edge filters", { "LP_", "HP_", "HLP_" } },
    { "Gain scale and drag limits", { "dB_", "GainScale" } },
    { "Colours", {} },
    { "Drawing", {} },
};

// Colour is tested before the prefixes, so a colour whose name starts with EQ_ goes to the
// colours, not the bands. The result refers into Groups because the constructor compares
// addresses.
const Group& GroupOf(const Row& row)
{
    if (row.kind == Kind::Color)
        return Groups[3];
    for (const Group& group : Groups) {
        for (std::string_view prefix : group.prefixes) {
            if (row.Name().starts_with(prefix))
                return group;
        }
    }
    return Groups[4];
}

// Decimals and step of a number, by the unit its label names.
std::pair<int, double> Precision(const Row& row)
{
    // The unit has to end the label, so rewording a label can change the precision of its editor.
    std::string_view label = row.label;
    if (label.ends_with("(Hz)"))
        return { 0, 10 };
    if (label.ends_with("(dB)"))
        return { 1, 0.5 };
    return { 2, 0.1 };
}

const Row* Find(std::string_view name)
{
    for (const Row& row : Rows) {
        if (row.Name() == name)
            return &row;
    }
    return nullptr;
}

// The property's value as its Qt property type.
QVariant Typed(const Row& row, const QVariant& value)
{
    switch (row.kind) {
    // The cast keeps 16 bits, so the range of an integer row has to fit in a short.
    case Kind::Integer: return QVariant::fromValue(static_cast<short>(value.toInt()));
    case Kind::Single: return QVariant::fromValue(value.toFloat());
    case Kind::Boolean: return QVariant::fromValue(value.toBool());
    case Kind::Color: return QVariant::fromValue(value.toUInt());
    }
    return value;
}

// A number the control reported, as a whole number in the row's range.
int WholeInRange(const Row& row, double value)
{
    // NaN would pass through clamp unchanged, and converting it to int is undefined. Infinities
    // take the minimum too.
    if (!std::isfinite(value))
        value = row.minimum;
    // Clamped before the cast, so that the value fits an int: in a range of 0 to 7, 6.6 gives 7
    // and 300 gives 7 as well.
    return static_cast<int>(std::clamp(std::round(value), row.minimum, row.maximum));
}

// A swatch of the colour as the control shows it, named by its system
// colour's name or by its #RRGGBB.
void ShowColour(const VandrelWidget& control, QPushButton* button, uint color)
{
    const QColor shown = control.colorFromOle(color);
    QPixmap swatch(button->iconSize());
    swatch.fill(shown);
    QPainter frame(&swatch);
    frame.setPen(button->palette().color(QPalette::ButtonText));
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
    // shrunk to keep the right and bottom edges inside the swatch.
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    // The painter has to let go of the pixmap before the icon copies it.
    frame.end();
    button->setIcon(QIcon(swatch));
    const QString system = VandrelWidget::systemColorName(color);
    button->setText(system.isEmpty() ? shown.name(QColor::HexRgb).toUpper() : system);
    // The raw number stays visible here even when the button's text is a system colour's name.
    button->setToolTip(QStringLiteral("%1: %2 (0x%3)").arg(button->objectName(), shown.name(QColor::HexRgb).toUpper()).arg(color, 8, 16, QLatin1Char('0')));
}

}

// Goes through the rows once per group, so each box keeps the order of the member lists. The
// editors hold their widgets' own defaults until refresh() is called.
PropertyPanel::PropertyPanel(VandrelWidget& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* layout = new QVBoxLayout(this);
    for (const Group& group : Groups) {
        QGroupBox* box = nullptr;
        QFormLayout* form = nullptr;
        for (const Row& row : Rows) {
            if (&GroupOf(row) != &group || !row.Shown())
                continue;
            // The box is made at the group's first row, so a group without rows leaves no empty
            // frame.
            if (!box) {
                box = new QGroupBox(tr(group.title));
                form = new QFormLayout(box);
                layout->addWidget(box);
            }
            QWidget* editor = makeEditor(row);
            editor->setObjectName(QLatin1String(row.name));
            editor->setToolTip(QLatin1String(row.name));
            form->addRow(tr(row.label), editor);
            m_editors.append({ &row, editor });
        }
    }
    layout->addStretch();
}

// Choices are tested before the integer case, so an integer row with choices gets a combo box. In
// each branch the slot is connected after the editor is filled or given its range, since either
// can change the value and would then write to the control.
QWidget* PropertyPanel::makeEditor(const Row& row)
{
    if (row.kind == Kind::Color) {
        auto* button = new QPushButton;
        button->setMinimumWidth(90);
        connect(button, &QPushButton::clicked, this, [this, &row] { pickColour(row); });
        return button;
    }
    if (row.kind == Kind::Boolean) {
        auto* box = new QCheckBox;
        connect(box, &QCheckBox::toggled, this, [this, &row](bool on) { write(row, on); });
        return box;
    }
    if (*row.choices) {
        auto* choices = new QComboBox;
        // Codes count up from the minimum and are stored with the items: with a minimum of 1,
        // "A|B" gives A the code 1 and B the code 2. Code and position may therefore differ.
        int code = static_cast<int>(row.minimum);
        for (const QString& choice : QString::fromUtf8(row.choices).split(QLatin1Char('|')))
            choices->addItem(tr(choice.toUtf8().constData()), code++);
        connect(choices, &QComboBox::currentIndexChanged, this, [this, &row, choices](int index) {
            write(row, choices->itemData(index));
        });
        return choices;
    }
    if (row.kind == Kind::Integer) {
        auto* editor = new QSpinBox;
        // An index row ranging from 0 to 7 shows 1 to 8; the slot takes the offset off again
        // before writing.
        editor->setRange(static_cast<int>(row.minimum) + row.Offset(), static_cast<int>(row.maximum) + row.Offset());
        // A value typed digit by digit is written once, when it is complete.
        editor->setKeyboardTracking(false);
        connect(editor, &QSpinBox::valueChanged, this, [this, &row](int value) { write(row, value - row.Offset()); });
        return editor;
    }
    auto* editor = new QDoubleSpinBox;
    auto [decimals, step] = Precision(row);
    editor->setRange(row.minimum, row.maximum);
    editor->setDecimals(decimals);
    editor->setSingleStep(step);
    editor->setKeyboardTracking(false);
    connect(editor, &QDoubleSpinBox::valueChanged, this, [this, &row](double value) { write(row, value); });
    return editor;
}

QVariant PropertyPanel::read(const Row& row)
{
    return row.editing ? m_control.dynamicCall(QLatin1String(row.name)) : m_control.property(row.name);
}

// Since the values are read back afterwards, the editor ends up showing what the control holds,
// even where that differs from what was entered.
void PropertyPanel::write(const Row& row, const QVariant& value)
{
    if (row.editing)
        m_control.dynamicCall(QLatin1String(row.name), Typed(row, value));
    else
        m_control.setProperty(row.name, Typed(row, value));
    // One property can move others (the band count clamps the selected band,
    // the selected band brings its own values).
    refresh();
}

// Does nothing for a row without an editor. A code that is not among a combo box's choices leaves
// it with nothing selected, as findData() then returns -1.
void PropertyPanel::show(const Row& row, const QVariant& value)
{
    for (const auto& [shown, editor] : m_editors) {
        if (shown != &row)
            continue;
        // Without this, setting the value would run the editor's slot, which writes to the control
        // and refreshes the whole panel.
        QSignalBlocker blocker(editor);
        if (auto* box = qobject_cast<QCheckBox*>(editor))
            box->setChecked(value.toBool());
        else if (auto* button = qobject_cast<QPushButton*>(editor))
            ShowColour(m_control, button, value.toUInt());
        else if (auto* choices = qobject_cast<QComboBox*>(editor))
            choices->setCurrentIndex(choices->findData(value.toInt()));
        else if (auto* integer = qobject_cast<QSpinBox*>(editor))
            integer->setValue(WholeInRange(row, value.toDouble()) + row.Offset());
        else if (auto* number = qobject_cast<QDoubleSpinBox*>(editor))
            number->setValue(value.toDouble());
    }
}

// A name that is not in the table is ignored.
void PropertyPanel::show(const char* property, const QVariant& value)
{
    if (const Row* row = Find(property))
        show(*row, value);
}

// Without a loaded control the panel is disabled and keeps the values it last showed.
void PropertyPanel::refresh()
{
    setEnabled(m_control.isLoaded());
    if (!m_control.isLoaded())
        return;
    for (const Row& row : Rows) {
        if (row.Shown())
            show(row, read(row));
    }
}

void PropertyPanel::showBand(short index, float f, float q, float dB, short type)
{
    show("EQ_Index", index);
    show("EQ_F", f);
    show("EQ_Q", q);
    show("EQ_dB", dB);
    show("EQ_Type", type);
}

// Indexes other than 0 and 1 have no editor here and are ignored.
void PropertyPanel::showEdge(short index, float f)
{
    if (index == 0 || index == 1)
        show(index == 0 ? "LP_F" : "HP_F", static_cast<double>(f));
}

// Red goes in the lowest byte: (255, 128, 0) becomes 0x000080FF.
uint PropertyPanel::ToOleColor(const QColor& color)
{
    return static_cast<uint>(color.red()) | static_cast<uint>(color.green()) << 8 | static_cast<uint>(color.blue()) << 16;
}

// Cancelling the dialog returns an invalid colour and writes nothing. Accepting it stores plain
// RGB, so a system colour becomes a fixed one even if the shade was left as it was.
void PropertyPanel::pickColour(const Row& row)
{
    uint current = read(row).toUInt();
    QColor chosen = QColorDialog::getColor(m_control.colorFromOle(current), this, tr("Colour of %1").arg(tr(row.label)));
    if (chosen.isValid())
        write(row, ToOleColor(chosen));
}
