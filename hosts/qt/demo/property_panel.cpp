#include "hosts/qt/demo/property_panel.h"

#include "hosts/qt/vandrel_widget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QSpinBox* IntegerEditor(int minimum, int maximum, const QString& suffix = {})
{
    auto* editor = new QSpinBox;
    editor->setRange(minimum, maximum);
    editor->setSuffix(suffix);
    // A value typed digit by digit is written once, when it is complete.
    editor->setKeyboardTracking(false);
    return editor;
}

QDoubleSpinBox* NumberEditor(double minimum, double maximum, int decimals, double step, const QString& suffix = {})
{
    auto* editor = new QDoubleSpinBox;
    editor->setRange(minimum, maximum);
    editor->setDecimals(decimals);
    editor->setSingleStep(step);
    editor->setSuffix(suffix);
    editor->setKeyboardTracking(false);
    return editor;
}

template<typename Editor, typename Value>
void Show(Editor* editor, Value value)
{
    QSignalBlocker blocker(editor);
    editor->setValue(value);
}

void ShowChecked(QCheckBox* box, bool checked)
{
    QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// Band_Type: 0 peaking, 1 high shelf, anything else low shelf.
int TypeRow(short type) { return type == 0 ? 0 : type == 1 ? 1 : 2; }

}

PropertyPanel::PropertyPanel(VandrelWidget& control, QWidget* parent)
    : QWidget(parent)
    , m_control(control)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeBandGroup());
    layout->addWidget(makeEdgeGroup());
    layout->addWidget(makeLimitGroup());
    layout->addWidget(makeColourGroup());
    m_drawEnabled = new QCheckBox(tr("Redraw after each band or edge change (Draw_Enble)"));
    connect(m_drawEnabled, &QCheckBox::toggled, this, [this](bool on) { m_control.setDraw_Enble(on); });
    layout->addWidget(m_drawEnabled);
    layout->addStretch();
}

QWidget* PropertyPanel::makeBandGroup()
{
    auto* group = new QGroupBox(tr("Bands"));
    auto* form = new QFormLayout(group);
    m_bandCount = IntegerEditor(0, 15);
    m_bandCount->setObjectName(QStringLiteral("bandCount"));
    m_band = IntegerEditor(1, 15);
    m_band->setPrefix(tr("band "));
    m_band->setObjectName(QStringLiteral("band"));
    m_frequency = NumberEditor(1, 20000, 0, 10, tr(" Hz"));
    m_frequency->setObjectName(QStringLiteral("frequency"));
    m_q = NumberEditor(0.1, 20, 2, 0.1);
    m_q->setObjectName(QStringLiteral("q"));
    m_gain = NumberEditor(-30, 20, 1, 0.5, tr(" dB"));
    m_gain->setObjectName(QStringLiteral("gain"));
    m_type = new QComboBox;
    m_type->addItem(tr("Peaking"), 0);
    m_type->addItem(tr("High shelf"), 1);
    m_type->addItem(tr("Low shelf"), 2);
    form->addRow(tr("Number of bands"), m_bandCount);
    form->addRow(tr("Selected"), m_band);
    form->addRow(tr("Frequency"), m_frequency);
    form->addRow(tr("Q"), m_q);
    form->addRow(tr("Gain"), m_gain);
    form->addRow(tr("Type"), m_type);

    connect(m_bandCount, &QSpinBox::valueChanged, this, [this](int count) {
        m_control.setEQ_Number(static_cast<short>(count));
        refreshBand();
    });
    connect(m_band, &QSpinBox::valueChanged, this, [this](int band) {
        m_control.setEQ_Index(static_cast<short>(band - 1));
        refreshBand();
    });
    connect(m_frequency, &QDoubleSpinBox::valueChanged, this, [this](double f) { m_control.setEQ_F(static_cast<float>(f)); });
    connect(m_q, &QDoubleSpinBox::valueChanged, this, [this](double q) { m_control.setEQ_Q(static_cast<float>(q)); });
    connect(m_gain, &QDoubleSpinBox::valueChanged, this, [this](double dB) { m_control.setEQ_dB(static_cast<float>(dB)); });
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int row) {
        m_control.setEQ_Type(static_cast<short>(m_type->itemData(row).toInt()));
    });
    return group;
}

QWidget* PropertyPanel::makeEdgeGroup()
{
    auto* group = new QGroupBox(tr("Edge filters"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(tr("Cutoff")), 0, 1);
    grid->addWidget(new QLabel(tr("Drag from")), 0, 2);
    grid->addWidget(new QLabel(tr("to")), 0, 3);

    m_lowPassOn = new QCheckBox(tr("Low-pass \"L\""));
    m_lowPass = IntegerEditor(1, 32767, tr(" Hz"));
    m_lowPass->setObjectName(QStringLiteral("lowPass"));
    m_lowPassMin = IntegerEditor(1, 32767);
    m_lowPassMax = IntegerEditor(1, 32767);
    m_highPassOn = new QCheckBox(tr("High-pass \"H\""));
    m_highPass = IntegerEditor(1, 32767, tr(" Hz"));
    m_highPass->setObjectName(QStringLiteral("highPass"));
    m_highPassMin = IntegerEditor(1, 32767);
    m_highPassMax = IntegerEditor(1, 32767);
    grid->addWidget(m_lowPassOn, 1, 0);
    grid->addWidget(m_lowPass, 1, 1);
    grid->addWidget(m_lowPassMin, 1, 2);
    grid->addWidget(m_lowPassMax, 1, 3);
    grid->addWidget(m_highPassOn, 2, 0);
    grid->addWidget(m_highPass, 2, 1);
    grid->addWidget(m_highPassMin, 2, 2);
    grid->addWidget(m_highPassMax, 2, 3);

    m_slope = new QComboBox;
    m_slope->addItem(tr("12 dB/octave"), 1);
    m_slope->addItem(tr("24 dB/octave"), 2);
    grid->addWidget(new QLabel(tr("Slope")), 3, 0);
    grid->addWidget(m_slope, 3, 1, 1, 3);

    auto edit = [this](QSpinBox* editor, void (VandrelWidget::*put)(short)) {
        connect(editor, &QSpinBox::valueChanged, this, [this, put](int value) { (m_control.*put)(static_cast<short>(value)); });
    };
    edit(m_lowPass, &VandrelWidget::setLP_F);
    edit(m_lowPassMin, &VandrelWidget::setLP_Min);
    edit(m_lowPassMax, &VandrelWidget::setLP_Max);
    edit(m_highPass, &VandrelWidget::setHP_F);
    edit(m_highPassMin, &VandrelWidget::setHP_Min);
    edit(m_highPassMax, &VandrelWidget::setHP_Max);
    connect(m_lowPassOn, &QCheckBox::toggled, this, [this](bool on) { m_control.setLP_Enable(on); });
    connect(m_highPassOn, &QCheckBox::toggled, this, [this](bool on) { m_control.setHP_Enable(on); });
    connect(m_slope, &QComboBox::currentIndexChanged, this, [this](int row) {
        m_control.setHLP_Type(static_cast<short>(m_slope->itemData(row).toInt()));
    });
    return group;
}

QWidget* PropertyPanel::makeLimitGroup()
{
    auto* group = new QGroupBox(tr("Gain a drag can reach"));
    auto* form = new QFormLayout(group);
    // Wider than the control allows, so its clamps show.
    m_gainMax = IntegerEditor(-50, 50, tr(" dB"));
    m_gainMin = IntegerEditor(-50, 50, tr(" dB"));
    form->addRow(tr("Highest"), m_gainMax);
    form->addRow(tr("Lowest"), m_gainMin);
    connect(m_gainMax, &QSpinBox::valueChanged, this, [this](int dB) { m_control.setdB_Max(static_cast<short>(dB)); });
    connect(m_gainMin, &QSpinBox::valueChanged, this, [this](int dB) { m_control.setdB_Min(static_cast<short>(dB)); });
    return group;
}

QWidget* PropertyPanel::makeColourGroup()
{
    auto* group = new QGroupBox(tr("Colours"));
    auto* form = new QFormLayout(group);
    const std::pair<const char*, QString> colours[] = {
        { "Curve_BackColor", tr("Curve") },
        { "Net_BackColor", tr("Grid") },
        { "BackColor1", tr("Canvas") },
        { "Number_BackColor", tr("Markers") },
        { "dBF_BackColor", tr("Axis labels") },
        { "BackColor2", tr("Border") },
    };
    for (const auto& [property, label] : colours) {
        auto* button = new QPushButton;
        button->setMinimumWidth(90);
        ColourEditor editor { property, button };
        m_colours.append(editor);
        form->addRow(label, button);
        connect(button, &QPushButton::clicked, this, [this, editor] { pickColour(editor); });
    }
    return group;
}

QColor PropertyPanel::FromOleColor(uint color)
{
    // A system colour (0x800000nn) has no fixed value; grey stands in.
    if (color & 0x80000000u)
        return QColor(Qt::gray);
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
}

uint PropertyPanel::ToOleColor(const QColor& color)
{
    return static_cast<uint>(color.red()) | static_cast<uint>(color.green()) << 8 | static_cast<uint>(color.blue()) << 16;
}

void PropertyPanel::showColour(QPushButton* button, uint color)
{
    QColor shown = FromOleColor(color);
    button->setText(QStringLiteral("0x%1").arg(color, 6, 16, QLatin1Char('0')));
    button->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                              .arg(shown.name(), shown.lightness() > 128 ? QStringLiteral("black") : QStringLiteral("white")));
}

void PropertyPanel::pickColour(const ColourEditor& editor)
{
    uint current = m_control.property(editor.property).toUInt();
    QColor chosen = QColorDialog::getColor(FromOleColor(current), this, tr("Colour of %1").arg(QLatin1String(editor.property)));
    if (!chosen.isValid())
        return;
    m_control.setProperty(editor.property, ToOleColor(chosen));
    showColour(editor.button, m_control.property(editor.property).toUInt());
}

void PropertyPanel::refreshBand()
{
    Show(m_band, m_control.EQ_Index() + 1);
    Show(m_frequency, static_cast<double>(m_control.EQ_F()));
    Show(m_q, static_cast<double>(m_control.EQ_Q()));
    Show(m_gain, static_cast<double>(m_control.EQ_dB()));
    QSignalBlocker blocker(m_type);
    m_type->setCurrentIndex(TypeRow(m_control.EQ_Type()));
}

void PropertyPanel::refresh()
{
    setEnabled(m_control.isLoaded());
    if (!m_control.isLoaded())
        return;
    Show(m_bandCount, m_control.EQ_Number());
    refreshBand();
    ShowChecked(m_lowPassOn, m_control.LP_Enable());
    ShowChecked(m_highPassOn, m_control.HP_Enable());
    Show(m_lowPass, m_control.LP_F());
    Show(m_lowPassMin, m_control.LP_Min());
    Show(m_lowPassMax, m_control.LP_Max());
    Show(m_highPass, m_control.HP_F());
    Show(m_highPassMin, m_control.HP_Min());
    Show(m_highPassMax, m_control.HP_Max());
    {
        QSignalBlocker blocker(m_slope);
        m_slope->setCurrentIndex(m_control.HLP_Type() == 1 ? 0 : 1);
    }
    Show(m_gainMax, m_control.dB_Max());
    Show(m_gainMin, m_control.dB_Min());
    ShowChecked(m_drawEnabled, m_control.Draw_Enble());
    for (const ColourEditor& editor : m_colours)
        showColour(editor.button, m_control.property(editor.property).toUInt());
}

void PropertyPanel::showBand(short index, float f, float q, float dB, short type)
{
    Show(m_band, index + 1);
    Show(m_frequency, static_cast<double>(f));
    Show(m_q, static_cast<double>(q));
    Show(m_gain, static_cast<double>(dB));
    QSignalBlocker blocker(m_type);
    m_type->setCurrentIndex(TypeRow(type));
}

void PropertyPanel::showEdge(short index, float f)
{
    if (index == 0)
        Show(m_lowPass, static_cast<int>(f));
    else if (index == 1)
        Show(m_highPass, static_cast<int>(f));
}
