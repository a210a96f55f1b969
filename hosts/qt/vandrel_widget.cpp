/*
 * Puts a Qt-style API of typed properties and change signals over the control's automation
 * properties. Setters check what they are given, report a bad value through refuse(), and
 * otherwise put it through the inherited automation setters; they emit no change signal
 * themselves. Those come from controlChanged(), which takes a snapshot with readModel(), compares
 * it with the last one in m_model and emits a signal for each difference. The snapshot therefore
 * has to be replaced once a round, before the signals go out. Palette changes alter no stored
 * colour, so changeEvent() reports them separately.
 */
#include "hosts/qt/vandrel_widget.h"

#include "hosts/core/equalizer_state.h"
#include "hosts/qt/control_host.h"
#include "hosts/qt/palette_colors.h"
#include "hosts/qt/vandrel_widget_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using vandrel::container::EqualizerValues;
using namespace vandrel::qt::widget_values;

namespace {

// The Qt enums are the model's codes, written out for moc.
#define VANDREL_WIDGET_TYPE(Name, Code, ...) static_assert(VandrelBand::Name == Code);
// Expands to one static_assert for each entry of the model's list, so a code changed on one side
// alone stops the build.
VANDREL_BAND_TYPES(VANDREL_WIDGET_TYPE)
#undef VANDREL_WIDGET_TYPE
static_assert(VandrelEdge::Slope12dB == vandrel::model::HLPType12dB && VandrelEdge::Slope24dB == vandrel::model::HLPType24dB);

// The alignments in the model's order: each code's family and slope.
constexpr bool AlignmentsMatchTheModel()
{
    using vandrel::model::SlopeFamily;
    // The order matters: the index is code % 3.
    constexpr SlopeFamily families[] = { SlopeFamily::Butterworth, SlopeFamily::Bessel, SlopeFamily::LinkwitzRiley };
    for (int code = 0; code < vandrel::EdgeAlignmentCount; ++code) {
        const auto& expected = vandrel::model::SlopeCodes[code];
        // Code 5, for example, gives 5 % 3 = 2, LinkwitzRiley, and 12 << (5 / 3) = 24 dB, which is
        // LinkwitzRiley24dB.
        if (expected.family != families[code % 3] || expected.dBPerOctave != (12 << (code / 3)))
            return false;
    }
    return true;
}
// Ties the last enumerator, 8, to the model's count of 9: an alignment added to the model without
// an enumerator here fails to compile.
static_assert(AlignmentsMatchTheModel() && VandrelWidget::LinkwitzRiley48dB == vandrel::EdgeAlignmentCount - 1);
// The enum's first and last codes have to be the ends of the accepted range, 0 .. 3.
static_assert(int { VandrelWidget::ClassicGainScale } == GainScaleMinimum && int { VandrelWidget::GainScale24dB } == GainScaleMaximum);
static_assert(LP_SlopeMaximum == vandrel::EdgeAlignmentCount - 1 && HP_SlopeMaximum == LP_SlopeMaximum);

// Whether the filters hear a difference: the bands in use and the edges'
// cutoffs, switches and slope codes, as the control keeps them (the Qt
// values round the cutoffs). Compared without reading the whole state,
// which a drag would pay for on every move. NaN equals NaN so that an
// unusable value is not reported as a change every time.
bool Same(float a, float b)
{
    // There is no tolerance: the smallest step a float can take counts as a change, while 0 and -0
    // are equal.
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool SameEqualizer(const vandrel::EqualizerState& a, const vandrel::EqualizerState& b)
{
    // Settled first, so that the loop below can take a's count for both.
    if (a.bandCount != b.bandCount)
        return false;
    // The cap keeps a count larger than the arrays from reading past their end. Slots beyond the
    // count are not compared, so editing an unused band is no difference to the filters.
    for (int i = 0; i < std::min<int>(a.bandCount, vandrel::EqualizerState::Bands); ++i) {
        if (!Same(a.bandF[i], b.bandF[i]) || !Same(a.bandQ[i], b.bandQ[i]) || !Same(a.banddB[i], b.banddB[i]) || a.bandType[i] != b.bandType[i])
            return false;
    }
    // Both edges are compared even when switched off: moving the cutoff of an edge that is off
    // from 100 to 120 Hz is a difference.
    for (int e = 0; e < vandrel::EqualizerState::Edges; ++e) {
        if (!Same(a.edgeF[e], b.edgeF[e]) || a.edgeOn[e] != b.edgeOn[e] || a.edgeType[e] != b.edgeType[e])
            return false;
    }
    return true;
}

}

// What the Qt API reports changes of.
struct VandrelWidget::Model {
    // Two forms of the same read: the values as the Qt API gives them, with rounded cutoffs, and
    // below them the control's own state, which SameEqualizer() and the alignment signals need.
    EqualizerValues equalizer;
    vandrel::EqualizerState filters;
    bool readout = false, grabOffset = false, bypass = false;
    int maximumDragGain = 0, minimumDragGain = 0;
    // Raw OLE codes rather than QColors, so that changeEvent() can still tell a system colour from
    // a fixed one.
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
    // The baseline for the first comparison: what the control starts with is not reported as a
    // change. When nothing can be read m_model stays null, and controlChanged() takes the first
    // readable state instead.
    if (std::optional<Model> model = readModel())
        m_model = std::make_unique<Model>(*model);
}

// Defined here because unique_ptr can delete a Model only where the type is complete, and the
// header merely declares it.
VandrelWidget::~VandrelWidget() = default;

// Takes a snapshot without touching m_model; the callers store it. Gives nothing when the control
// is not loaded or its equalizer cannot be read or converted, and the previous snapshot then stays
// in force.
std::optional<VandrelWidget::Model> VandrelWidget::readModel()
{
    if (!isLoaded())
        return std::nullopt;
    // One read of the control's equalizer a change: this runs on every move
    // of a drag.
    std::optional<vandrel::EqualizerState> filters = m_host->ReadEqualizerState();
    if (!filters)
        return std::nullopt;
    // This return and those above come before TakeSettingsChanged(), so a failed read does not ask
    // for the flag and the next successful one still does.
    auto equalizer = vandrel::container::EqualizerValuesFrom(*filters);
    if (!equalizer)
        return std::nullopt;
    // After input alone only the equalizer can have changed: a drag move
    // costs this one read.
    const bool settings = m_host->TakeSettingsChanged() || !m_model;
    // Dereferencing m_model is valid here, since a null one makes settings true. The copy carries
    // the settings over from the last snapshot.
    Model model = settings ? Model {} : *m_model;
    model.equalizer = equalizer.Value();
    model.filters = *filters;
    // The switches, which the state above does not hold.
    if (std::optional<vandrel::EqualizerModel> typed = m_host->ReadModel()) {
        // Without a typed model, bypass keeps what model started with: the last value after input
        // alone, false on a settings read.
        for (size_t b = 0; b < vandrel::container::BandSlots; ++b)
            model.equalizer.bands[b].on = typed->equalizer.bands[b].enabled != 0;
        model.bypass = typed->equalizer.bypass != 0;
    }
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
    // An unreadable scale counts as 0, ClassicGainScale.
    model.gainScale = m_host->GetEditingInteger(u"GainScale").value_or(0);
    return model;
}

// Every change is reported by comparing what the control holds with what it
// held after the last change, so that drags, the wheel, keys, setters, undo
// and loads are reported alike. A slot that changes the control again is
// reported once the current round is done.
void VandrelWidget::controlChanged()
{
    // A slot that calls a setter can bring control back here. Running a nested round would send
    // newer values before the outer round has sent its older ones, so only the flag is set.
    if (m_notifying) {
        m_changedAgain = true;
        return;
    }
    m_notifying = true;
    do {
        // Cleared before the read, so that a change arriving during the read or from a slot asks
        // for another round. Cleared after the signals, it would be lost.
        m_changedAgain = false;
        std::optional<Model> now = readModel();
        // Leaves the loop rather than the method, because m_notifying must be reset below;
        // otherwise each later change would be taken for a nested one.
        if (!now)
            break;
        // In a do-while, continue goes to the condition, so a change flagged meanwhile still gets
        // its round, now with a baseline to compare with.
        if (!m_model) {
            m_model = std::make_unique<Model>(*now);
            continue;
        }
        // A copy, since the next line overwrites *m_model. The new snapshot is in place before the
        // first signal, so a slot that causes a palette event finds current colours there.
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
        // The codes are compared and the palette serves only to turn them into the signal's
        // colour; a new palette with the same codes is left to changeEvent().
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
        // Goes through all slots, those beyond bandCount too, unlike the check for
        // equalizerChanged below.
        for (int b = 0; b < MaximumBands; ++b) {
            if (was.bands[static_cast<size_t>(b)] != is.bands[static_cast<size_t>(b)])
                emit bandChanged(b);
        }
        for (int e = 0; e < vandrel::container::EdgeSlots; ++e) {
            if (was.edges[static_cast<size_t>(e)] != is.edges[static_cast<size_t>(e)])
                emit edgeChanged(e);
        }
        // Compared in the control's own codes because VandrelEdge knows only two slopes: going
        // from Butterworth24dB (3) to Bessel24dB (4) reads Slope24dB both times.
        if (before.filters.edgeType[LowPass] != now->filters.edgeType[LowPass])
            emit lowPassSlopeChanged(static_cast<EdgeSlope>(now->filters.edgeType[LowPass]));
        if (before.filters.edgeType[HighPass] != now->filters.edgeType[HighPass])
            emit highPassSlopeChanged(static_cast<EdgeSlope>(now->filters.edgeType[HighPass]));
        if (before.gainScale != now->gainScale)
            emit gainScaleChanged(static_cast<GainScale>(now->gainScale));
        if (before.bypass != now->bypass)
            emit bypassChanged(now->bypass);
        // The filter state lacks the switches, so they are compared apart from it. Only bands in
        // use count: with 5 bands, switching band 7 does not emit equalizerChanged.
        bool switched = before.bypass != now->bypass;
        for (int b = 0; b < std::min<int>(is.bandCount, MaximumBands); ++b)
            switched = switched || was.bands[static_cast<size_t>(b)].on != is.bands[static_cast<size_t>(b)].on;
        // Sent last and at most once a round, so a drag that moves frequency and gain together
        // gives one signal.
        if (switched || !SameEqualizer(before.filters, now->filters))
            emit equalizerChanged();
    } while (m_changedAgain);
    m_notifying = false;
}

void VandrelWidget::changeEvent(QEvent* event)
{
    VandrelAutomationWidget::changeEvent(event);
    // Without a snapshot there are no colour codes to test, and m_host is not touched further
    // down.
    if (event->type() != QEvent::PaletteChange || !m_model)
        return;
    const QPalette& colors = palette();
    // A system colour has 0x80 in its top byte: 0x80000008 >> 24 is 0x80, while the plain colour
    // 0x00FF0000 gives 0. Fixed colours do not depend on the palette and are not signalled.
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
    // The analyzer's colour is not part of Model, so it is asked of the host; the pair's second
    // member is the colour.
    if (auto analyzer = m_host->Analyzer(); analyzer && system(analyzer->second))
        emit analyzerColorChanged(vandrel::qt::ColorFromOle(colors, analyzer->second));
}

void VandrelWidget::refuse(const QString& property, const QString& range, const QVariant& value)
{
    QString text = value.metaType().id() == QMetaType::Double ? QString::number(value.toDouble()) : value.toString();
    // The three-argument arg() replaces all places in one pass, so a "%1" inside the refused text
    // is left as it is.
    emit controlError(380, QStringLiteral("%1 must be %2; %3 was refused").arg(property, range, text));
}

bool VandrelWidget::validBandIndex(const char* property, int index)
{
    if (Within(index, 0, MaximumBands - 1))
        return true;
    // Index 15 for selectedBand reads "selectedBand must be a band index, 0 .. 14; 15 was
    // refused".
    refuse(QString::fromLatin1(property), QStringLiteral("a band index, 0 .. %1").arg(MaximumBands - 1), index);
    return false;
}

int VandrelWidget::bandCount() const { return EQ_Number(); }

void VandrelWidget::setBandCount(int count)
{
    // The range is checked on the int, before the cast to short: 65537 would otherwise arrive as
    // 1. The other numeric setters keep the same order.
    if (!Within(count, EQ_NumberMinimum, EQ_NumberMaximum))
        return refuse(QStringLiteral("bandCount"), Range(EQ_NumberMinimum, EQ_NumberMaximum), count);
    // Put even when unchanged: a new control shows its markers only once
    // its count is put. The signal says only what changed.
    setEQ_Number(static_cast<short>(count));
}

int VandrelWidget::selectedBand() const { return EQ_Index(); }

void VandrelWidget::setSelectedBand(int index)
{
    // The index is checked first, so a refused one is reported even though nothing is read or put.
    if (validBandIndex("selectedBand", index) && index != selectedBand())
        setEQ_Index(static_cast<short>(index));
}

bool VandrelWidget::isReadoutVisible() const { return showReadout(); }

void VandrelWidget::setReadoutVisible(bool on)
{
    // Unlike the band count, a switch is put only when it differs; the other switch setters below
    // do the same.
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
    // Any code but 1 reads as 24 dB, so the result is one of the two enumerators whatever the
    // control answers.
    return HLP_Type() == 1 ? VandrelEdge::Slope12dB : VandrelEdge::Slope24dB;
}

void VandrelWidget::setSlope(VandrelEdge::Slope slope)
{
    // The enum's underlying type is int, so a cast can bring in values such as 0 or 3 that have no
    // enumerator.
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

// The shared path of the colour setters below: current is the stored OLE code and setter the
// inherited method that puts a new one.
void VandrelWidget::setColor(const char* property, uint current, ColorSetter setter, const QColor& color)
{
    // An invalid QColor has zero red, green and blue and could pass for black, so it is stopped
    // before the conversion.
    if (!color.isValid())
        return refuse(QString::fromLatin1(property), QStringLiteral("a valid colour"), QStringLiteral("an invalid colour"));
    uint value = vandrel::qt::OleFromColor(color);
    // Codes are compared, not the colours on screen. Pure red is 0x000000FF in the 0x00BBGGRR
    // form.
    if (value != current)
        (this->*setter)(value);
}

// This getter and those below resolve the stored code against the palette on each call, so a
// system colour is right after a palette change without any cache to refresh.
QColor VandrelWidget::axisLabelColor() const { return vandrel::qt::ColorFromOle(palette(), dBF_BackColor()); }
QColor VandrelWidget::markerColor() const { return vandrel::qt::ColorFromOle(palette(), Number_BackColor()); }
QColor VandrelWidget::gridColor() const { return vandrel::qt::ColorFromOle(palette(), Net_BackColor()); }
QColor VandrelWidget::curveColor() const { return vandrel::qt::ColorFromOle(palette(), Curve_BackColor()); }
QColor VandrelWidget::canvasColor() const { return vandrel::qt::ColorFromOle(palette(), BackColor1()); }
QColor VandrelWidget::borderColor() const { return vandrel::qt::ColorFromOle(palette(), BackColor2()); }

void VandrelWidget::setAxisLabelColor(const QColor& color)
{
    // The Qt name is passed so that a refusal names the property the caller used, not the
    // automation name.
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
