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

    // Equal when every value is.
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
    // The codes of the control's HLP_Type, which sets both edges at once to
    // 12 or 24 dB an octave Butterworth. VandrelWidget::lowPassSlope and
    // highPassSlope reach every alignment, each edge on its own; an edge
    // at 48 dB an octave or of another family reads Slope24dB here.
    enum Slope : int {
        Slope12dB = 1,
        Slope24dB = 2
    };
    Q_ENUM(Slope)

    // Hz, 20 .. 20000: the cutoff, and how far a drag takes it.
    int frequency = 1000;
    int minimum = static_cast<int>(vandrel::model::MinimumFrequency);  // Hz, the lowest a drag reaches
    int maximum = static_cast<int>(vandrel::model::MaximumFrequency);  // Hz, the highest a drag reaches
    bool enabled = false;                                              // filters, and its marker shows
    Slope slope = Slope12dB;

    // Equal when every value is.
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
    // The edges' alignments and the gain scale, from the editing interface.
    Q_PROPERTY(EdgeSlope lowPassSlope READ lowPassSlope WRITE setLowPassSlope NOTIFY lowPassSlopeChanged)
    Q_PROPERTY(EdgeSlope highPassSlope READ highPassSlope WRITE setHighPassSlope NOTIFY highPassSlopeChanged)
    Q_PROPERTY(GainScale gainScale READ gainScale WRITE setGainScale NOTIFY gainScaleChanged)

public:
    using Band = VandrelBand;  // the band value type by a shorter name
    using Edge = VandrelEdge;  // the edge value type by a shorter name
    // The index of each edge in edge(), setEdge() and edgeChanged().
    enum EdgeIndex {
        LowPass = 0,
        HighPass = 1
    };
    Q_ENUM(EdgeIndex)
    // The most bands the control holds: 15, indexes 0 .. 14.
    static constexpr int MaximumBands = vandrel::model::MaxBands;
    // The largest gain setBand() takes either way (dB).
    static constexpr double MaximumGain = 30;

    // An edge's alignment: its slope (12, 24 or 48 dB an octave) and its
    // family; the codes of the control's LP_Slope and HP_Slope.
    enum EdgeSlope {
        Butterworth12dB = 0,
        Bessel12dB = 1,
        LinkwitzRiley12dB = 2,
        Butterworth24dB = 3,
        Bessel24dB = 4,
        LinkwitzRiley24dB = 5,
        Butterworth48dB = 6,
        Bessel48dB = 7,
        LinkwitzRiley48dB = 8
    };
    Q_ENUM(EdgeSlope)
    // The grid's gain range: the classic +20 dB at the top to -30 dB at the
    // bottom, or a zoom of +-6, +-12 or +-24 dB; the codes of GainScale.
    enum GainScale {
        ClassicGainScale = 0,
        GainScale6dB = 1,
        GainScale12dB = 2,
        GainScale24dB = 3
    };
    Q_ENUM(GainScale)

    // Creates the control of class Vandrel.UserControl1; isLoaded() says
    // whether that worked, errorString() why not.
    explicit VandrelWidget(QWidget* parent = nullptr);
    // Creates the control of `className`, a ProgID or a braced class id.
    explicit VandrelWidget(const QString& className, QWidget* parent = nullptr);
    // Closes the control and unloads its library when nothing else uses it.
    ~VandrelWidget() override;

    // The bands in use and shown, 0 .. 15 (EQ_Number).
    int bandCount() const;
    // Sets the bands in use; the values of the others are kept.
    void setBandCount(int count);
    // The band the automation names EQ_F, EQ_Q, EQ_dB and EQ_Type address
    // and whose Q marks show, 0 .. 14 (EQ_Index).
    int selectedBand() const;
    // Selects band `index`, 0 .. 14.
    void setSelectedBand(int index);
    // Whether a read-out of the values under the pointer shows; off by default.
    bool isReadoutVisible() const;
    // Shows or hides the read-out; the widget then tracks the mouse.
    void setReadoutVisible(bool on);
    // Whether a band drag keeps the offset between the pointer and the
    // marker where it was grabbed; off by default (the marker jumps to it).
    bool isGrabOffsetKept() const;
    // Keeps the grab offset during band drags, or not.
    void setGrabOffsetKept(bool on);
    // Whether the low-pass edge filters and its "L" marker shows (LP_Enable).
    bool isLowPassEnabled() const;
    // Switches the low-pass edge on or off.
    void setLowPassEnabled(bool on);
    // Whether the high-pass edge filters and its "H" marker shows (HP_Enable).
    bool isHighPassEnabled() const;
    // Switches the high-pass edge on or off.
    void setHighPassEnabled(bool on);
    // The slope both edges were last set to through HLP_Type.
    VandrelEdge::Slope slope() const;
    // Sets both edges to 12 or 24 dB an octave Butterworth (HLP_Type).
    void setSlope(VandrelEdge::Slope slope);
    // The highest gain a band drag reaches (dB); the control keeps it at or
    // below 18 (dB_Max).
    int maximumDragGain() const;
    // Sets the highest gain a band drag reaches, -24 .. 18 dB.
    void setMaximumDragGain(int dB);
    // The lowest gain a band drag reaches (dB); the control keeps it at or
    // above -24 (dB_Min).
    int minimumDragGain() const;
    // Sets the lowest gain a band drag reaches, -24 .. 18 dB.
    void setMinimumDragGain(int dB);

    // The colour of the axis labels (dBF_BackColor). Each colour getter
    // answers a system colour of the control as this widget's palette shows it.
    QColor axisLabelColor() const;
    // Sets the colour of the axis labels; an invalid colour is refused.
    void setAxisLabelColor(const QColor& color);
    // The colour of the band markers' numbers and the edges' letters
    // (Number_BackColor).
    QColor markerColor() const;
    // Sets the colour of the markers.
    void setMarkerColor(const QColor& color);
    // The colour of the grid lines (Net_BackColor).
    QColor gridColor() const;
    // Sets the colour of the grid lines.
    void setGridColor(const QColor& color);
    // The colour of the curve (Curve_BackColor).
    QColor curveColor() const;
    // Sets the colour of the curve.
    void setCurveColor(const QColor& color);
    // The colour behind the grid (BackColor1).
    QColor canvasColor() const;
    // Sets the colour behind the grid.
    void setCanvasColor(const QColor& color);
    // The colour around the graph (BackColor2).
    QColor borderColor() const;
    // Sets the colour around the graph.
    void setBorderColor(const QColor& color);

    // Band `index` (0 .. 14, in use below bandCount) and edge `index`
    // (LowPass, HighPass); a default value for another index or when the
    // control cannot be read. The setters keep the selection; false when
    // they refused the value or the control failed.
    Q_INVOKABLE VandrelBand band(int index) const;
    // Sets band `index` whole; see band().
    Q_INVOKABLE bool setBand(int index, const VandrelBand& band);
    // Edge `index`; see band().
    Q_INVOKABLE VandrelEdge edge(int index) const;
    // Sets edge `index` whole; an unchanged slope leaves the edges'
    // alignments as they are. See band().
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
    // Whether the spectrum shows behind the curve; off by default.
    bool isAnalyzerVisible() const;
    // Shows or hides the spectrum.
    void setAnalyzerVisible(bool on);
    // The colour the spectrum is filled with.
    QColor analyzerColor() const;
    // Sets the colour the spectrum is filled with.
    void setAnalyzerColor(const QColor& color);

    // Each edge's alignment, Butterworth12dB when the control cannot be
    // read. Setting one leaves the other edge and the cutoffs as they are;
    // a code outside the enum emits controlError and changes nothing.
    EdgeSlope lowPassSlope() const;
    // Sets the low-pass edge's alignment (LP_Slope).
    void setLowPassSlope(EdgeSlope slope);
    // The high-pass edge's alignment; see lowPassSlope().
    EdgeSlope highPassSlope() const;
    // Sets the high-pass edge's alignment (HP_Slope).
    void setHighPassSlope(EdgeSlope slope);
    // The grid's gain range; markers, drags, keys and the read-out follow
    // it, and the values of the bands stay. ClassicGainScale by default and
    // when the control cannot be read.
    GainScale gainScale() const;
    // Sets the grid's gain range (GainScale).
    void setGainScale(GainScale scale);

    // An OLE colour of the automation names (0x00BBGGRR, or a system colour
    // 0x800000nn) as this widget shows it: a system colour through its
    // palette, one without a role as black.
    Q_INVOKABLE QColor colorFromOle(uint color) const;
    // The classic name of a system colour ("Window text" for 0x80000008),
    // for a host to show beside it; empty for any other colour.
    static QString systemColorName(uint color);

signals:
    // Each property's NOTIFY signal: emitted after any change of its value,
    // whatever made it (a setter, the automation names, input, an undo, a
    // load), with the new value.
    void bandCountChanged(int count);
    // The selection moved: a click, Tab, a setter, a load.
    void selectedBandChanged(int index);
    // The read-out was switched.
    void readoutVisibleChanged(bool on);
    // Keeping the grab offset was switched.
    void grabOffsetKeptChanged(bool on);
    // The low-pass edge was switched.
    void lowPassEnabledChanged(bool on);
    // The high-pass edge was switched.
    void highPassEnabledChanged(bool on);
    // HLP_Type's reading of the low-pass edge changed.
    void slopeChanged(VandrelEdge::Slope slope);
    // The highest gain a drag reaches changed.
    void maximumDragGainChanged(int dB);
    // The lowest gain a drag reaches changed.
    void minimumDragGainChanged(int dB);
    // The axis labels' colour changed, or the palette behind a system colour.
    void axisLabelColorChanged(const QColor& color);
    // The markers' colour changed; see axisLabelColorChanged().
    void markerColorChanged(const QColor& color);
    // The grid's colour changed; see axisLabelColorChanged().
    void gridColorChanged(const QColor& color);
    // The curve's colour changed; see axisLabelColorChanged().
    void curveColorChanged(const QColor& color);
    // The canvas colour changed; see axisLabelColorChanged().
    void canvasColorChanged(const QColor& color);
    // The border colour changed; see axisLabelColorChanged().
    void borderColorChanged(const QColor& color);
    // After any change of band `index`'s values.
    void bandChanged(int index);
    // After any change of edge `index`'s values (EdgeIndex).
    void edgeChanged(int index);
    // After any change of equalizer().
    void equalizerChanged();
    // The spectrum was shown or hidden.
    void analyzerVisibleChanged(bool on);
    // The spectrum's colour changed; see axisLabelColorChanged().
    void analyzerColorChanged(const QColor& color);
    void bypassChanged(bool on);
    // The low-pass edge's alignment changed, through any interface.
    void lowPassSlopeChanged(VandrelWidget::EdgeSlope slope);
    // The high-pass edge's alignment changed, through any interface.
    void highPassSlopeChanged(VandrelWidget::EdgeSlope slope);
    // The grid's gain range changed.
    void gainScaleChanged(VandrelWidget::GainScale scale);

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
    EdgeSlope edgeSlope(int index) const;
    void setEdgeSlope(int index, EdgeSlope slope);

    std::unique_ptr<Model> m_model;
    bool m_notifying = false;
    bool m_changedAgain = false;
};

Q_DECLARE_METATYPE(VandrelBand)
Q_DECLARE_METATYPE(VandrelEdge)
