#pragma once

// VandrelWidget: the equalizer control as a Qt widget with a Qt-style API.
//
// The widget finds the control's class in the registry ($VANDREL_REGISTRY,
// else the per-user default), else in the manifest installed beside its own
// library (vandrel_qt.manifest.json, which names the Vandrel.ocx there), so
// an application that links it needs no registration step.
//
// Properties are camelCase with a NOTIFY signal, a band and an edge are
// value types (VandrelBand, VandrelEdge), colours are QColor. bandChanged
// and edgeChanged follow every change, whatever made it: a drag, the wheel,
// a key, a setter, an undo, a load. The control's own automation names stay
// reachable beside them, as Qt's ActiveX host offers them:
// setProperty("EQ_F", 1000.0f) and property("EQ_F") through the Qt
// properties of VandrelAutomationWidget, and dynamicCall for any member of
// the control by name.
//
// equalizer() is what the curve shows as the audio filters of vandrel/Dsp.h
// take it, and equalizerChanged follows every change of it. setSpectrum
// hands the control a spectrum to fill behind the curve while
// analyzerVisible is on.
//
// The Qt API refuses values outside the equalizer's model (a Q or a
// frequency that is not positive and finite, a gain beyond +/-30 dB, a band
// index outside 0 .. 14): it emits controlError naming the property and its
// range and stores nothing. The automation names pass values on to the
// control, which treats them as it always has.

#include "hosts/qt/vandrel_automation_widget.h"
#include "vandrel/Dsp.h"
#include "vandrel/Model.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QVariant>

#include <memory>
#include <optional>

// One band of the equalizer. The control keeps the numbers as 32-bit
// floats: they read back rounded to the nearest float.
class VANDREL_QT_EXPORT VandrelBand {
    Q_GADGET
    Q_PROPERTY(double frequency MEMBER frequency)
    Q_PROPERTY(double q MEMBER q)
    Q_PROPERTY(double gain MEMBER gain)
    Q_PROPERTY(Type type MEMBER type)

public:
    // The codes of the control's EQ_Type.
    enum Type : int {
        Peaking = 0,
        HighShelf = 1,
        LowShelf = 2
    };
    Q_ENUM(Type)

    double frequency = 1000;  // Hz, > 0
    double q = 1;             // > 0
    double gain = 0;          // dB, -30 .. 30
    Type type = Peaking;

    friend bool operator==(const VandrelBand&, const VandrelBand&) = default;
};

// One edge: the low-pass (0) or the high-pass (1) filter.
class VANDREL_QT_EXPORT VandrelEdge {
    Q_GADGET
    Q_PROPERTY(int frequency MEMBER frequency)
    Q_PROPERTY(int minimum MEMBER minimum)
    Q_PROPERTY(int maximum MEMBER maximum)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(Slope slope MEMBER slope)

public:
    // The codes of the control's HLP_Type. The control keeps one slope for
    // both edges: setting it on one sets it on the other.
    enum Slope : int {
        Slope12dB = 1,
        Slope24dB = 2
    };
    Q_ENUM(Slope)

    // Hz, 20 .. 20000: the cutoff, and how far a drag takes it.
    int frequency = 1000;
    int minimum = static_cast<int>(vandrel::model::MinimumFrequency);
    int maximum = static_cast<int>(vandrel::model::MaximumFrequency);
    bool enabled = false;
    Slope slope = Slope12dB;

    friend bool operator==(const VandrelEdge&, const VandrelEdge&) = default;
};

class VANDREL_QT_EXPORT VandrelWidget : public VandrelAutomationWidget {
    Q_OBJECT
    Q_PROPERTY(int bandCount READ bandCount WRITE setBandCount NOTIFY bandCountChanged)
    Q_PROPERTY(int selectedBand READ selectedBand WRITE setSelectedBand NOTIFY selectedBandChanged)
    Q_PROPERTY(bool readoutVisible READ isReadoutVisible WRITE setReadoutVisible NOTIFY readoutVisibleChanged)
    Q_PROPERTY(bool grabOffsetKept READ isGrabOffsetKept WRITE setGrabOffsetKept NOTIFY grabOffsetKeptChanged)
    Q_PROPERTY(bool lowPassEnabled READ isLowPassEnabled WRITE setLowPassEnabled NOTIFY lowPassEnabledChanged)
    Q_PROPERTY(bool highPassEnabled READ isHighPassEnabled WRITE setHighPassEnabled NOTIFY highPassEnabledChanged)
    Q_PROPERTY(VandrelEdge::Slope slope READ slope WRITE setSlope NOTIFY slopeChanged)
    Q_PROPERTY(int maximumDragGain READ maximumDragGain WRITE setMaximumDragGain NOTIFY maximumDragGainChanged)
    Q_PROPERTY(int minimumDragGain READ minimumDragGain WRITE setMinimumDragGain NOTIFY minimumDragGainChanged)
    Q_PROPERTY(QColor axisLabelColor READ axisLabelColor WRITE setAxisLabelColor NOTIFY axisLabelColorChanged)
    Q_PROPERTY(QColor markerColor READ markerColor WRITE setMarkerColor NOTIFY markerColorChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY gridColorChanged)
    Q_PROPERTY(QColor curveColor READ curveColor WRITE setCurveColor NOTIFY curveColorChanged)
    Q_PROPERTY(QColor canvasColor READ canvasColor WRITE setCanvasColor NOTIFY canvasColorChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
    Q_PROPERTY(bool analyzerVisible READ isAnalyzerVisible WRITE setAnalyzerVisible NOTIFY analyzerVisibleChanged)
    Q_PROPERTY(QColor analyzerColor READ analyzerColor WRITE setAnalyzerColor NOTIFY analyzerColorChanged)
    Q_PROPERTY(bool bypass READ bypass WRITE setBypass NOTIFY bypassChanged)

public:
    using Band = VandrelBand;
    using Edge = VandrelEdge;
    enum EdgeIndex {
        LowPass = 0,
        HighPass = 1
    };
    Q_ENUM(EdgeIndex)
    static constexpr int MaximumBands = vandrel::model::MaxBands;
    static constexpr double MaximumGain = 30;

    explicit VandrelWidget(QWidget* parent = nullptr);
    explicit VandrelWidget(const QString& className, QWidget* parent = nullptr);
    ~VandrelWidget() override;

    int bandCount() const;
    void setBandCount(int count);
    int selectedBand() const;
    void setSelectedBand(int index);
    bool isReadoutVisible() const;
    void setReadoutVisible(bool on);
    bool isGrabOffsetKept() const;
    void setGrabOffsetKept(bool on);
    bool isLowPassEnabled() const;
    void setLowPassEnabled(bool on);
    bool isHighPassEnabled() const;
    void setHighPassEnabled(bool on);
    VandrelEdge::Slope slope() const;
    void setSlope(VandrelEdge::Slope slope);
    // The gains a band drag stops at (dB); the control keeps the maximum at
    // or below 18 and the minimum at or above -24.
    int maximumDragGain() const;
    void setMaximumDragGain(int dB);
    int minimumDragGain() const;
    void setMinimumDragGain(int dB);

    // A system colour of the control reads as this widget's palette shows it.
    QColor axisLabelColor() const;
    void setAxisLabelColor(const QColor& color);
    QColor markerColor() const;
    void setMarkerColor(const QColor& color);
    QColor gridColor() const;
    void setGridColor(const QColor& color);
    QColor curveColor() const;
    void setCurveColor(const QColor& color);
    QColor canvasColor() const;
    void setCanvasColor(const QColor& color);
    QColor borderColor() const;
    void setBorderColor(const QColor& color);

    // Band `index` (0 .. 14, in use below bandCount) and edge `index`
    // (LowPass, HighPass); a default value for another index or when the
    // control cannot be read. The setters keep the selection; false when
    // they refused the value or the control failed.
    Q_INVOKABLE VandrelBand band(int index) const;
    Q_INVOKABLE bool setBand(int index, const VandrelBand& band);
    Q_INVOKABLE VandrelEdge edge(int index) const;
    Q_INVOKABLE bool setEdge(int index, const VandrelEdge& edge);
    // Whether band `index` is on: a band that is off keeps its values, is
    // drawn dimmed and left out of the curve and equalizer(). Bypass leaves
    // every band and both edges out so, their switches kept. Both start on
    // (bands) and off (bypass); setBandEnabled keeps the selection and is
    // false for an index outside 0 .. 14 or when the control failed.
    Q_INVOKABLE bool bandEnabled(int index) const;
    Q_INVOKABLE bool setBandEnabled(int index, bool on);
    bool bypass() const;
    void setBypass(bool on);

    // The equalizer as the audio filters take it, read from the control's
    // state on each call; nothing when the control cannot be read.
    std::optional<vandrel::dsp::EqualizerDescription> equalizer() const;

    // The spectrum behind the curve: x the frequency in Hz (finite, above
    // 0, ascending), y the level in dB on the graph's scale (+20 at the
    // top, -30 at the bottom). It replaces the previous one; an empty list
    // clears it. A refused list (out of order, not finite, more than 65536
    // points) emits controlError and changes nothing. A load keeps it.
    bool setSpectrum(const QList<QPointF>& points);
    bool isAnalyzerVisible() const;
    void setAnalyzerVisible(bool on);
    QColor analyzerColor() const;
    void setAnalyzerColor(const QColor& color);

signals:
    void bandCountChanged(int count);
    void selectedBandChanged(int index);
    void readoutVisibleChanged(bool on);
    void grabOffsetKeptChanged(bool on);
    void lowPassEnabledChanged(bool on);
    void highPassEnabledChanged(bool on);
    void slopeChanged(VandrelEdge::Slope slope);
    void maximumDragGainChanged(int dB);
    void minimumDragGainChanged(int dB);
    void axisLabelColorChanged(const QColor& color);
    void markerColorChanged(const QColor& color);
    void gridColorChanged(const QColor& color);
    void curveColorChanged(const QColor& color);
    void canvasColorChanged(const QColor& color);
    void borderColorChanged(const QColor& color);
    // After any change of the band's or the edge's values.
    void bandChanged(int index);
    void edgeChanged(int index);
    // After any change of equalizer().
    void equalizerChanged();
    void analyzerVisibleChanged(bool on);
    void analyzerColorChanged(const QColor& color);
    void bypassChanged(bool on);

protected:
    void controlChanged() override;
    // A colour property holding a system colour changes with the palette.
    void changeEvent(QEvent* event) override;

private:
    struct Model;
    std::optional<Model> readModel();
    void refuse(const QString& property, const QString& range, const QVariant& value);
    using ColorSetter = void (VandrelAutomationWidget::*)(uint);
    void setColor(const char* property, uint current, ColorSetter, const QColor& color);
    bool validBandIndex(const char* property, int index);

    std::unique_ptr<Model> m_model;
    bool m_notifying = false;
    bool m_changedAgain = false;
};

Q_DECLARE_METATYPE(VandrelBand)
Q_DECLARE_METATYPE(VandrelEdge)
