#include "hosts/qt/vandrel_widget.h"

#include "hosts/core/equalizer_state.h"
#include "hosts/qt/control_host.h"
#include "hosts/qt/palette_colors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using vandrel::container::EqualizerValues;

namespace {

// The ranges of the property list, as <Name>Minimum and <Name>Maximum.
#define VANDREL_WIDGET_RANGE(Name, Dispid, Type, Persisted, Default, Label, Low, High, Choices) \
    constexpr double Name##Minimum = Low; \
    constexpr double Name##Maximum = High;
VANDREL_PROPERTIES(VANDREL_WIDGET_RANGE)
VANDREL_EDITING_PROPERTIES(VANDREL_WIDGET_RANGE)
#undef VANDREL_WIDGET_RANGE

QString Range(double minimum, double maximum)
{
    return QStringLiteral("%1 .. %2").arg(minimum).arg(maximum);
}

bool Within(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum;
}

// Positive, finite and held by a float.
bool PositiveSingle(double value)
{
    return std::isfinite(value) && value > 0 && value <= std::numeric_limits<float>::max();
}

// The Qt enums are the model's codes, written out for moc.
#define VANDREL_WIDGET_TYPE(Name, Code, ...) static_assert(VandrelBand::Name == Code);
VANDREL_BAND_TYPES(VANDREL_WIDGET_TYPE)
#undef VANDREL_WIDGET_TYPE
static_assert(VandrelEdge::Slope12dB == vandrel::model::HLPType12dB && VandrelEdge::Slope24dB == vandrel::model::HLPType24dB);

// The alignments in the model's order: each code's family and slope.
constexpr bool AlignmentsMatchTheModel()
{
    using vandrel::model::SlopeFamily;
    constexpr SlopeFamily families[] = { SlopeFamily::Butterworth, SlopeFamily::Bessel, SlopeFamily::LinkwitzRiley };
    for (int code = 0; code < vandrel::EdgeAlignmentCount; ++code) {
        const auto& expected = vandrel::model::SlopeCodes[code];
        if (expected.family != families[code % 3] || expected.dBPerOctave != (12 << (code / 3)))
            return false;
    }
    return true;
}
static_assert(AlignmentsMatchTheModel() && VandrelWidget::LinkwitzRiley48dB == vandrel::EdgeAlignmentCount - 1);
static_assert(int { VandrelWidget::ClassicGainScale } == GainScaleMinimum && int { VandrelWidget::GainScale24dB } == GainScaleMaximum);
static_assert(LP_SlopeMaximum == vandrel::EdgeAlignmentCount - 1 && HP_SlopeMaximum == LP_SlopeMaximum);

bool ValidType(VandrelBand::Type type) { return vandrel::model::NamesOfBandType(type) != nullptr; }
bool ValidSlope(VandrelEdge::Slope slope) { return slope == VandrelEdge::Slope12dB || slope == VandrelEdge::Slope24dB; }

VandrelBand BandOf(const vandrel::container::BandValues& values)
{
    return VandrelBand { values.F, values.Q, values.dB, static_cast<VandrelBand::Type>(values.type) };
}

VandrelEdge EdgeOf(const vandrel::container::EdgeValues& values)
{
    return VandrelEdge { values.F, values.minimum, values.maximum, values.on, static_cast<VandrelEdge::Slope>(values.slope) };
}

// Whether the filters hear a difference: the bands in use and the edges'
// cutoffs, switches and slope codes, as the control keeps them (the Qt
// values round the cutoffs). Compared without reading the whole state,
// which a drag would pay for on every move. NaN equals NaN so that an
// unusable value is not reported as a change every time.
bool Same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameEqualizer(const vandrel::EqualizerState& a, const vandrel::EqualizerState& b)
{
    if (a.bandCount != b.bandCount)
        return false;
    for (int i = 0; i < std::min<int>(a.bandCount, vandrel::EqualizerState::Bands); ++i) {
        if (!Same(a.bandF[i], b.bandF[i]) || !Same(a.bandQ[i], b.bandQ[i]) || !Same(a.banddB[i], b.banddB[i]) || a.bandType[i] != b.bandType[i])
            return false;
    }
    for (int e = 0; e < vandrel::EqualizerState::Edges; ++e) {
        if (!Same(a.edgeF[e], b.edgeF[e]) || a.edgeOn[e] != b.edgeOn[e] || a.edgeType[e] != b.edgeType[e])
            return false;
    }
    return true;
}

}

// What the Qt API reports changes of.
struct VandrelWidget::Model {
    EqualizerValues equalizer;
    vandrel::EqualizerState filters;
    bool readout = false, grabOffset = false;
    int maximumDragGain = 0, minimumDragGain = 0;
    uint axisLabel = 0, marker = 0, grid = 0, curve = 0, canvas = 0, border = 0;
    short gainScale = 0;
};

VandrelWidget::VandrelWidget(QWidget* parent)
    : VandrelWidget(QString::fromLatin1(DefaultClassName), parent)
{
}

VandrelWidget::VandrelWidget(const QString& className, QWidget* parent)
    : VandrelAutomationWidget(className, parent)
{
    if (std::optional<Model> model = readModel())
        m_model = std::make_unique<Model>(*model);
}

VandrelWidget::~VandrelWidget() = default;

std::optional<VandrelWidget::Model> VandrelWidget::readModel()
{
    if (!isLoaded())
        return std::nullopt;
    // One read of the control's equalizer a change: this runs on every move
    // of a drag.
    std::optional<vandrel::EqualizerState> filters = m_host->ReadEqualizerState();
    if (!filters)
        return std::nullopt;
    auto equalizer = vandrel::container::EqualizerValuesFrom(*filters);
    if (!equalizer)
        return std::nullopt;
    // After input alone only the equalizer can have changed: a drag move
    // costs this one read.
    const bool settings = m_host->TakeSettingsChanged() || !m_model;
    Model model = settings ? Model {} : *m_model;
    model.equalizer = equalizer.Value();
    model.filters = *filters;
    if (!settings)
        return model;
    model.readout = showReadout();
    model.grabOffset = keepGrabOffset();
    model.maximumDragGain = dB_Max();
    model.minimumDragGain = dB_Min();
    model.axisLabel = dBF_BackColor();
    model.marker = Number_BackColor();
    model.grid = Net_BackColor();
    model.curve = Curve_BackColor();
    model.canvas = BackColor1();
    model.border = BackColor2();
    model.gainScale = m_host->GetEditingInteger(u"GainScale").value_or(0);
    return model;
}

// Every change is reported by comparing what the control holds with what it
// held after the last change, so that drags, the wheel, keys, setters, undo
// and loads are reported alike. A slot that changes the control again is
// reported once the current round is done.
void VandrelWidget::controlChanged()
{
    if (m_notifying) {
        m_changedAgain = true;
        return;
    }
    m_notifying = true;
    do {
        m_changedAgain = false;
        std::optional<Model> now = readModel();
        if (!now)
            break;
        if (!m_model) {
            m_model = std::make_unique<Model>(*now);
            continue;
        }
        const Model before = *m_model;
        *m_model = *now;
        const EqualizerValues& was = before.equalizer;
        const EqualizerValues& is = now->equalizer;
        if (was.bandCount != is.bandCount)
            emit bandCountChanged(is.bandCount);
        if (was.selectedBand != is.selectedBand)
            emit selectedBandChanged(is.selectedBand);
        if (before.readout != now->readout)
            emit readoutVisibleChanged(now->readout);
        if (before.grabOffset != now->grabOffset)
            emit grabOffsetKeptChanged(now->grabOffset);
        if (was.edges[LowPass].on != is.edges[LowPass].on)
            emit lowPassEnabledChanged(is.edges[LowPass].on);
        if (was.edges[HighPass].on != is.edges[HighPass].on)
            emit highPassEnabledChanged(is.edges[HighPass].on);
        if (was.edges[LowPass].slope != is.edges[LowPass].slope)
            emit slopeChanged(static_cast<VandrelEdge::Slope>(is.edges[LowPass].slope));
        if (before.maximumDragGain != now->maximumDragGain)
            emit maximumDragGainChanged(now->maximumDragGain);
        if (before.minimumDragGain != now->minimumDragGain)
            emit minimumDragGainChanged(now->minimumDragGain);
        const QPalette& colors = palette();
        if (before.axisLabel != now->axisLabel)
            emit axisLabelColorChanged(vandrel::qt::ColorFromOle(colors, now->axisLabel));
        if (before.marker != now->marker)
            emit markerColorChanged(vandrel::qt::ColorFromOle(colors, now->marker));
        if (before.grid != now->grid)
            emit gridColorChanged(vandrel::qt::ColorFromOle(colors, now->grid));
        if (before.curve != now->curve)
            emit curveColorChanged(vandrel::qt::ColorFromOle(colors, now->curve));
        if (before.canvas != now->canvas)
            emit canvasColorChanged(vandrel::qt::ColorFromOle(colors, now->canvas));
        if (before.border != now->border)
            emit borderColorChanged(vandrel::qt::ColorFromOle(colors, now->border));
        for (int b = 0; b < MaximumBands; ++b) {
            if (was.bands[static_cast<size_t>(b)] != is.bands[static_cast<size_t>(b)])
                emit bandChanged(b);
        }
        for (int e = 0; e < vandrel::container::EdgeSlots; ++e) {
            if (was.edges[static_cast<size_t>(e)] != is.edges[static_cast<size_t>(e)])
                emit edgeChanged(e);
        }
        if (before.filters.edgeType[LowPass] != now->filters.edgeType[LowPass])
            emit lowPassSlopeChanged(static_cast<EdgeSlope>(now->filters.edgeType[LowPass]));
        if (before.filters.edgeType[HighPass] != now->filters.edgeType[HighPass])
            emit highPassSlopeChanged(static_cast<EdgeSlope>(now->filters.edgeType[HighPass]));
        if (before.gainScale != now->gainScale)
            emit gainScaleChanged(static_cast<GainScale>(now->gainScale));
        if (!SameEqualizer(before.filters, now->filters))
            emit equalizerChanged();
    } while (m_changedAgain);
    m_notifying = false;
}

void VandrelWidget::changeEvent(QEvent* event)
{
    VandrelAutomationWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_model)
        return;
    const QPalette& colors = palette();
    auto system = [](uint color) { return (color >> 24) == 0x80; };
    if (system(m_model->axisLabel))
        emit axisLabelColorChanged(vandrel::qt::ColorFromOle(colors, m_model->axisLabel));
    if (system(m_model->marker))
        emit markerColorChanged(vandrel::qt::ColorFromOle(colors, m_model->marker));
    if (system(m_model->grid))
        emit gridColorChanged(vandrel::qt::ColorFromOle(colors, m_model->grid));
    if (system(m_model->curve))
        emit curveColorChanged(vandrel::qt::ColorFromOle(colors, m_model->curve));
    if (system(m_model->canvas))
        emit canvasColorChanged(vandrel::qt::ColorFromOle(colors, m_model->canvas));
    if (system(m_model->border))
        emit borderColorChanged(vandrel::qt::ColorFromOle(colors, m_model->border));
    if (auto analyzer = m_host->Analyzer(); analyzer && system(analyzer->second))
        emit analyzerColorChanged(vandrel::qt::ColorFromOle(colors, analyzer->second));
}

void VandrelWidget::refuse(const QString& property, const QString& range, const QVariant& value)
{
    QString text = value.metaType().id() == QMetaType::Double ? QString::number(value.toDouble()) : value.toString();
    emit controlError(380, QStringLiteral("%1 must be %2; %3 was refused").arg(property, range, text));
}

bool VandrelWidget::validBandIndex(const char* property, int index)
{
    if (Within(index, 0, MaximumBands - 1))
        return true;
    refuse(QString::fromLatin1(property), QStringLiteral("a band index, 0 .. %1").arg(MaximumBands - 1), index);
    return false;
}

int VandrelWidget::bandCount() const { return EQ_Number(); }

void VandrelWidget::setBandCount(int count)
{
    if (!Within(count, EQ_NumberMinimum, EQ_NumberMaximum))
        return refuse(QStringLiteral("bandCount"), Range(EQ_NumberMinimum, EQ_NumberMaximum), count);
    // Put even when unchanged: a new control shows its markers only once
    // its count is put. The signal says only what changed.
    setEQ_Number(static_cast<short>(count));
}

int VandrelWidget::selectedBand() const { return EQ_Index(); }

void VandrelWidget::setSelectedBand(int index)
{
    if (validBandIndex("selectedBand", index) && index != selectedBand())
        setEQ_Index(static_cast<short>(index));
}

bool VandrelWidget::isReadoutVisible() const { return showReadout(); }

void VandrelWidget::setReadoutVisible(bool on)
{
    if (on != showReadout())
        setShowReadout(on);
}

bool VandrelWidget::isGrabOffsetKept() const { return keepGrabOffset(); }

void VandrelWidget::setGrabOffsetKept(bool on)
{
    if (on != keepGrabOffset())
        setKeepGrabOffset(on);
}

bool VandrelWidget::isLowPassEnabled() const { return LP_Enable(); }

void VandrelWidget::setLowPassEnabled(bool on)
{
    if (on != isLowPassEnabled())
        setLP_Enable(on);
}

bool VandrelWidget::isHighPassEnabled() const { return HP_Enable(); }

void VandrelWidget::setHighPassEnabled(bool on)
{
    if (on != isHighPassEnabled())
        setHP_Enable(on);
}

VandrelEdge::Slope VandrelWidget::slope() const
{
    return HLP_Type() == 1 ? VandrelEdge::Slope12dB : VandrelEdge::Slope24dB;
}

void VandrelWidget::setSlope(VandrelEdge::Slope slope)
{
    if (!ValidSlope(slope))
        return refuse(QStringLiteral("slope"), QStringLiteral("Slope12dB or Slope24dB"), static_cast<int>(slope));
    if (slope != this->slope())
        setHLP_Type(static_cast<short>(slope));
}

int VandrelWidget::maximumDragGain() const { return dB_Max(); }

void VandrelWidget::setMaximumDragGain(int dB)
{
    if (!Within(dB, dB_MaxMinimum, dB_MaxMaximum))
        return refuse(QStringLiteral("maximumDragGain"), Range(dB_MaxMinimum, dB_MaxMaximum), dB);
    if (dB != maximumDragGain())
        setdB_Max(static_cast<short>(dB));
}

int VandrelWidget::minimumDragGain() const { return dB_Min(); }

void VandrelWidget::setMinimumDragGain(int dB)
{
    if (!Within(dB, dB_MinMinimum, dB_MinMaximum))
        return refuse(QStringLiteral("minimumDragGain"), Range(dB_MinMinimum, dB_MinMaximum), dB);
    if (dB != minimumDragGain())
        setdB_Min(static_cast<short>(dB));
}

void VandrelWidget::setColor(const char* property, uint current, ColorSetter setter, const QColor& color)
{
    if (!color.isValid())
        return refuse(QString::fromLatin1(property), QStringLiteral("a valid colour"), QStringLiteral("an invalid colour"));
    uint value = vandrel::qt::OleFromColor(color);
    if (value != current)
        (this->*setter)(value);
}

QColor VandrelWidget::axisLabelColor() const { return vandrel::qt::ColorFromOle(palette(), dBF_BackColor()); }
QColor VandrelWidget::markerColor() const { return vandrel::qt::ColorFromOle(palette(), Number_BackColor()); }
QColor VandrelWidget::gridColor() const { return vandrel::qt::ColorFromOle(palette(), Net_BackColor()); }
QColor VandrelWidget::curveColor() const { return vandrel::qt::ColorFromOle(palette(), Curve_BackColor()); }
QColor VandrelWidget::canvasColor() const { return vandrel::qt::ColorFromOle(palette(), BackColor1()); }
QColor VandrelWidget::borderColor() const { return vandrel::qt::ColorFromOle(palette(), BackColor2()); }

void VandrelWidget::setAxisLabelColor(const QColor& color)
{
    setColor("axisLabelColor", dBF_BackColor(), &VandrelAutomationWidget::setdBF_BackColor, color);
}

void VandrelWidget::setMarkerColor(const QColor& color)
{
    setColor("markerColor", Number_BackColor(), &VandrelAutomationWidget::setNumber_BackColor, color);
}

void VandrelWidget::setGridColor(const QColor& color)
{
    setColor("gridColor", Net_BackColor(), &VandrelAutomationWidget::setNet_BackColor, color);
}

void VandrelWidget::setCurveColor(const QColor& color)
{
    setColor("curveColor", Curve_BackColor(), &VandrelAutomationWidget::setCurve_BackColor, color);
}

void VandrelWidget::setCanvasColor(const QColor& color)
{
    setColor("canvasColor", BackColor1(), &VandrelAutomationWidget::setBackColor1, color);
}

void VandrelWidget::setBorderColor(const QColor& color)
{
    setColor("borderColor", BackColor2(), &VandrelAutomationWidget::setBackColor2, color);
}

VandrelBand VandrelWidget::band(int index) const
{
    if (!Within(index, 0, MaximumBands - 1))
        return {};
    std::optional<EqualizerValues> equalizer = m_host->ReadEqualizer();
    return equalizer ? BandOf(equalizer->bands[static_cast<size_t>(index)]) : VandrelBand {};
}

bool VandrelWidget::setBand(int index, const VandrelBand& band)
{
    if (!validBandIndex("band", index))
        return false;
    if (!PositiveSingle(band.frequency)) {
        refuse(QStringLiteral("band.frequency"), QStringLiteral("finite and greater than 0 Hz"), band.frequency);
        return false;
    }
    if (!PositiveSingle(band.q)) {
        refuse(QStringLiteral("band.q"), QStringLiteral("finite and greater than 0"), band.q);
        return false;
    }
    if (!std::isfinite(band.gain) || !Within(band.gain, -MaximumGain, MaximumGain)) {
        refuse(QStringLiteral("band.gain"), QStringLiteral("-%1 .. %1 dB").arg(MaximumGain), band.gain);
        return false;
    }
    if (!ValidType(band.type)) {
        refuse(QStringLiteral("band.type"), QStringLiteral("Peaking, HighShelf or LowShelf"), static_cast<int>(band.type));
        return false;
    }
    // Compared as the control stores them.
    VandrelBand stored { static_cast<float>(band.frequency), static_cast<float>(band.q), static_cast<float>(band.gain), band.type };
    if (stored == this->band(index))
        return true;
    return putBand(static_cast<short>(index), static_cast<float>(band.frequency), static_cast<float>(band.q),
        static_cast<float>(band.gain), static_cast<short>(band.type), static_cast<short>(selectedBand()));
}

VandrelEdge VandrelWidget::edge(int index) const
{
    if (index != LowPass && index != HighPass)
        return {};
    std::optional<EqualizerValues> equalizer = m_host->ReadEqualizer();
    return equalizer ? EdgeOf(equalizer->edges[static_cast<size_t>(index)]) : VandrelEdge {};
}

bool VandrelWidget::setEdge(int index, const VandrelEdge& edge)
{
    if (index != LowPass && index != HighPass) {
        refuse(QStringLiteral("edge"), QStringLiteral("LowPass (0) or HighPass (1)"), index);
        return false;
    }
    const struct {
        const char* name;
        int value;
    } frequencies[] = { { "edge.frequency", edge.frequency }, { "edge.minimum", edge.minimum }, { "edge.maximum", edge.maximum } };
    for (const auto& frequency : frequencies) {
        if (!Within(frequency.value, LP_FMinimum, LP_FMaximum)) {
            refuse(QString::fromLatin1(frequency.name), Range(LP_FMinimum, LP_FMaximum) + QStringLiteral(" Hz"), frequency.value);
            return false;
        }
    }
    if (!ValidSlope(edge.slope)) {
        refuse(QStringLiteral("edge.slope"), QStringLiteral("Slope12dB or Slope24dB"), static_cast<int>(edge.slope));
        return false;
    }
    const VandrelEdge current = this->edge(index);
    if (edge == current)
        return true;
    // An unchanged slope is not put again: HLP_Type would set both edges
    // to its Butterworth alignment.
    const short slope = edge.slope == current.slope ? vandrel::container::KeepSlope : static_cast<short>(edge.slope);
    return putEdge(index, static_cast<short>(edge.frequency), static_cast<short>(edge.minimum),
        static_cast<short>(edge.maximum), edge.enabled, slope);
}

std::optional<vandrel::dsp::EqualizerDescription> VandrelWidget::equalizer() const
{
    const std::optional<vandrel::EqualizerModel> model = m_host->ReadModel();
    if (!model)
        return std::nullopt;
    auto description = vandrel::container::EqualizerFromModel(*model);
    return description ? std::optional(description.Value()) : std::nullopt;
}

bool VandrelWidget::setSpectrum(const QList<QPointF>& points)
{
    std::vector<double> frequencies, levels;
    frequencies.reserve(static_cast<size_t>(points.size()));
    levels.reserve(static_cast<size_t>(points.size()));
    for (const QPointF& point : points) {
        frequencies.push_back(point.x());
        levels.push_back(point.y());
    }
    return m_host->SetSpectrum(std::move(frequencies), std::move(levels));
}

bool VandrelWidget::isAnalyzerVisible() const
{
    auto analyzer = m_host->Analyzer();
    return analyzer && analyzer->first;
}

void VandrelWidget::setAnalyzerVisible(bool on)
{
    auto analyzer = m_host->Analyzer();
    if (!analyzer || analyzer->first == on)
        return;
    if (m_host->SetAnalyzer(on, analyzer->second))
        emit analyzerVisibleChanged(on);
}

QColor VandrelWidget::analyzerColor() const
{
    auto analyzer = m_host->Analyzer();
    return analyzer ? vandrel::qt::ColorFromOle(palette(), analyzer->second) : QColor();
}

void VandrelWidget::setAnalyzerColor(const QColor& color)
{
    if (!color.isValid())
        return refuse(QStringLiteral("analyzerColor"), QStringLiteral("a valid colour"), QStringLiteral("an invalid colour"));
    auto analyzer = m_host->Analyzer();
    const uint value = vandrel::qt::OleFromColor(color);
    if (!analyzer || analyzer->second == value)
        return;
    if (m_host->SetAnalyzer(analyzer->first, value))
        emit analyzerColorChanged(vandrel::qt::ColorFromOle(palette(), value));
}

VandrelWidget::EdgeSlope VandrelWidget::edgeSlope(int index) const
{
    const std::optional<vandrel::EqualizerState> state = m_host->ReadEqualizerState();
    if (!state || !vandrel::model::IsSlopeCode(state->edgeType[index]))
        return Butterworth12dB;
    return static_cast<EdgeSlope>(state->edgeType[index]);
}

void VandrelWidget::setEdgeSlope(int index, EdgeSlope slope)
{
    const QString property = index == LowPass ? QStringLiteral("lowPassSlope") : QStringLiteral("highPassSlope");
    if (!vandrel::model::IsSlopeCode(slope))
        return refuse(property, Range(LP_SlopeMinimum, LP_SlopeMaximum), static_cast<int>(slope));
    if (slope != edgeSlope(index))
        dynamicCall(index == LowPass ? QStringLiteral("LP_Slope") : QStringLiteral("HP_Slope"), QVariant::fromValue(static_cast<short>(slope)));
}

VandrelWidget::EdgeSlope VandrelWidget::lowPassSlope() const { return edgeSlope(LowPass); }
void VandrelWidget::setLowPassSlope(EdgeSlope slope) { setEdgeSlope(LowPass, slope); }
VandrelWidget::EdgeSlope VandrelWidget::highPassSlope() const { return edgeSlope(HighPass); }
void VandrelWidget::setHighPassSlope(EdgeSlope slope) { setEdgeSlope(HighPass, slope); }

VandrelWidget::GainScale VandrelWidget::gainScale() const
{
    const short code = m_host->GetEditingInteger(u"GainScale").value_or(ClassicGainScale);
    return Within(code, GainScaleMinimum, GainScaleMaximum) ? static_cast<GainScale>(code) : ClassicGainScale;
}

void VandrelWidget::setGainScale(GainScale scale)
{
    if (!Within(scale, GainScaleMinimum, GainScaleMaximum))
        return refuse(QStringLiteral("gainScale"), Range(GainScaleMinimum, GainScaleMaximum), static_cast<int>(scale));
    if (scale != gainScale())
        dynamicCall(QStringLiteral("GainScale"), QVariant::fromValue(static_cast<short>(scale)));
}

QColor VandrelWidget::colorFromOle(uint color) const { return vandrel::qt::ColorFromOle(palette(), color); }
QString VandrelWidget::systemColorName(uint color) { return vandrel::qt::SystemColorName(color); }
