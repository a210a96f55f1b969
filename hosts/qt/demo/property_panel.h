#pragma once

// The panel beside the graph: an editor for each property of the control.
// Editing writes the property at once; refresh() reads them all back, and
// the event slots show what a drag changed without asking the control.

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class VandrelWidget;

class PropertyPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(VandrelWidget& control, QWidget* parent = nullptr);

    void refresh();

    void showBand(short index, float f, float q, float dB, short type);
    void showEdge(short index, float f);

    static QColor FromOleColor(uint color);
    static uint ToOleColor(const QColor& color);

private:
    struct ColourEditor {
        const char* property;
        QPushButton* button;
    };

    QWidget* makeBandGroup();
    QWidget* makeEdgeGroup();
    QWidget* makeLimitGroup();
    QWidget* makeColourGroup();
    void refreshBand();
    void showColour(QPushButton* button, uint color);
    void pickColour(const ColourEditor& editor);

    VandrelWidget& m_control;

    QSpinBox* m_bandCount = nullptr;
    QSpinBox* m_band = nullptr;
    QDoubleSpinBox* m_frequency = nullptr;
    QDoubleSpinBox* m_q = nullptr;
    QDoubleSpinBox* m_gain = nullptr;
    QComboBox* m_type = nullptr;

    QCheckBox* m_lowPassOn = nullptr;
    QSpinBox* m_lowPass = nullptr;
    QSpinBox* m_lowPassMin = nullptr;
    QSpinBox* m_lowPassMax = nullptr;
    QCheckBox* m_highPassOn = nullptr;
    QSpinBox* m_highPass = nullptr;
    QSpinBox* m_highPassMin = nullptr;
    QSpinBox* m_highPassMax = nullptr;
    QComboBox* m_slope = nullptr;

    QSpinBox* m_gainMax = nullptr;
    QSpinBox* m_gainMin = nullptr;
    QCheckBox* m_drawEnabled = nullptr;

    QList<ColourEditor> m_colours;
};
