// The widget's equalizer as values: bands, edges, their switches, the
// alignments, the gain scale and the spectrum behind the curve.

#include "hosts/qt/vandrel_widget.h"

#include "hosts/core/equalizer_state.h"
#include "hosts/qt/control_host.h"
#include "hosts/qt/palette_colors.h"
#include "hosts/qt/vandrel_widget_values.h"

#include <algorithm>
#include <cmath>
#include <vector>

using vandrel::container::EqualizerValues;
using namespace vandrel::qt::widget_values;

// Reads the whole equalizer from the host at each call, as nothing is cached here. An index
// outside 0 to MaximumBands - 1 or a host that yields no equalizer gives a default VandrelBand, so
// a caller cannot tell either case from a band holding the defaults.
VandrelBand VandrelWidget::band(int index) const
{
    if (!Within(index, 0, MaximumBands - 1))
        return {};
    std::optional<EqualizerValues> equalizer = m_host->ReadEqualizer();
    return equalizer ? BandOf(equalizer->bands[static_cast<size_t>(index)]) : VandrelBand {};
}

// Checks the index, frequency, q, gain and type in that order and returns at the first that fails,
// before anything is put. The band's values go to the control in one putBand call, so a refused
// field never leaves the others half applied.
bool VandrelWidget::setBand(int index, const VandrelBand& band)
{
    if (!validBandIndex("band", index))
        return false;
    // The upper bound is a float's: 1e39 is finite as a double but above the largest float, about
    // 3.4e38, so it is refused here and not cast to float below.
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
    // Rounding first keeps a repeated set from being put again: 0.1 becomes about 0.100000001 as a
    // float, so the unrounded value would differ from the one read back.
    if (stored == this->band(index))
        return true;
    // The last argument is the band selected now, not the one being edited.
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
    // Pairs each field's name with its value so that one loop checks all three and the refusal
    // names the field at fault. Both edges are held to the LP_F range.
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
    // Read once and used twice: to skip a put that changes nothing, and to see whether the slope
    // differs.
    const VandrelEdge current = this->edge(index);
    if (edge == current)
        return true;
    // An unchanged slope is not put again: HLP_Type would set both edges
    // to its Butterworth alignment.
    const short slope = edge.slope == current.slope ? vandrel::container::KeepSlope : static_cast<short>(edge.slope);
    // When only the frequency changes, slope holds KeepSlope here; going from Slope12dB to
    // Slope24dB passes the new slope's code.
    return putEdge(index, static_cast<short>(edge.frequency), static_cast<short>(edge.minimum),
        static_cast<short>(edge.maximum), edge.enabled, slope);
}

// Answers true for a bad index or an unreadable equalizer, whereas setBandEnabled returns false in
// both cases.
bool VandrelWidget::bandEnabled(int index) const
{
    if (!Within(index, 0, MaximumBands - 1))
        return true;
    std::optional<EqualizerValues> equalizer = m_host->ReadEqualizer();
    return !equalizer || equalizer->bands[static_cast<size_t>(index)].on;
}

// Changes the switch by reading the band, altering only its on field and putting the whole band
// back, so frequency, Q, gain and type keep the values just read. setBand cannot serve here, as
// BandOf does not carry the switch over.
bool VandrelWidget::setBandEnabled(int index, bool on)
{
    if (!validBandIndex("bandEnabled", index))
        return false;
    std::optional<EqualizerValues> equalizer = m_host->ReadEqualizer();
    if (!equalizer)
        return false;
    vandrel::container::BandValues band = equalizer->bands[static_cast<size_t>(index)];
    if (band.on == on)
        return true;
    band.on = on;
    return m_host->PutBand(static_cast<short>(index), band, static_cast<short>(selectedBand()));
}

bool VandrelWidget::bypass() const
{
    return m_host->GetEditingFlag(u"Bypass");
}

void VandrelWidget::setBypass(bool on)
{
    m_host->SetEditingFlag(u"Bypass", on);
}

// Goes from the host's model to a description in two steps. Failure of either gives nullopt, and
// the conversion's own reason is dropped.
std::optional<vandrel::dsp::EqualizerDescription> VandrelWidget::equalizer() const
{
    const std::optional<vandrel::EqualizerModel> model = m_host->ReadModel();
    if (!model)
        return std::nullopt;
    auto description = vandrel::container::EqualizerFromModel(*model);
    return description ? std::optional(description.Value()) : std::nullopt;
}

// Splits the points into two parallel arrays, x as frequency and y as level, where equal positions
// belong to the same point. An empty list passes two empty arrays to the host.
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

// Analyzer() yields a pair, the visibility first and the OLE colour second; without one the
// analyzer counts as hidden.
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
    // The host takes both halves of the pair together, so the colour just read is passed back
    // unchanged. The signal follows only a put that succeeded.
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
    // Compared in OLE form, so two QColors that convert to the same OLE value count as no change.
    if (!analyzer || analyzer->second == value)
        return;
    // Emits the colour converted back from OLE, the same conversion analyzerColor() uses, rather
    // than the caller's original QColor.
    if (m_host->SetAnalyzer(analyzer->first, value))
        emit analyzerColorChanged(vandrel::qt::ColorFromOle(palette(), value));
}

// The index subscripts edgeType directly, so it must be LowPass or HighPass, as the accessors
// below pass it. An unreadable state or a code that is no slope reads as Butterworth12dB.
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
    // Sets the slope through the control's own property rather than putEdge, and skips the call
    // when the slope is already in force.
    if (slope != edgeSlope(index))
        dynamicCall(index == LowPass ? QStringLiteral("LP_Slope") : QStringLiteral("HP_Slope"), QVariant::fromValue(static_cast<short>(slope)));
}

VandrelWidget::EdgeSlope VandrelWidget::lowPassSlope() const { return edgeSlope(LowPass); }
void VandrelWidget::setLowPassSlope(EdgeSlope slope) { setEdgeSlope(LowPass, slope); }
VandrelWidget::EdgeSlope VandrelWidget::highPassSlope() const { return edgeSlope(HighPass); }
void VandrelWidget::setHighPassSlope(EdgeSlope slope) { setEdgeSlope(HighPass, slope); }

VandrelWidget::GainScale VandrelWidget::gainScale() const
{
    // Falls back to ClassicGainScale twice: here when the host has no value, and below when the
    // code is out of range, so the cast gets only codes within the range.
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
