/*
 * Checks an equalizer description and translates it into the analog sections that the digital
 * design starts from. CheckDescription returns the text of the first problem it meets, or nothing
 * when all values are in range. AnalogSections gives each band one slot and each edge a fixed
 * group of slots, and uses OctavesAboveFloor to tell how far from its cutoff an edge must be
 * followed closely. It does not call CheckDescription, so it guards its own table lookups.
 */
#include "vandrel/Dsp.h"

#include "vandrel/EdgeAlignments.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vandrel::dsp {

namespace {

// A stream prints up to six significant digits without trailing zeros, so 0.5 reads "0.5", where
// std::to_string would give "0.500000".
std::string Describe(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::optional<std::string> CheckFrequency(const std::string& what, double frequency)
{
    if (std::isfinite(frequency) && frequency >= MinFrequency && frequency <= MaxFrequency)
        return std::nullopt;
    return what + " " + Describe(frequency) + " Hz lies outside " + Describe(MinFrequency) + " Hz to " + Describe(MaxFrequency) + " Hz";
}

}

std::optional<std::string> CheckDescription(const EqualizerDescription& description, double sampleRate)
{
    // Written as a negated range test because comparisons with NaN are false: NaN fails the range
    // and is reported, whereas testing for "below or above" would let it through. The Q and gain
    // tests below do the same.
    if (!(sampleRate >= MinSampleRate && sampleRate <= MaxSampleRate))
        return "sample rate " + Describe(sampleRate) + " Hz lies outside " + Describe(MinSampleRate) + " Hz to " + Describe(MaxSampleRate) + " Hz";
    // Must come before the loop, which uses the count to index the bands. Disabled bands and edges
    // are checked like enabled ones.
    if (description.bandCount < 0 || description.bandCount > MaxBands)
        return "band count " + std::to_string(description.bandCount) + " lies outside 0 to " + std::to_string(MaxBands);
    for (int b = 0; b < description.bandCount; ++b) {
        const Band& band = description.bands[static_cast<size_t>(b)];
        const std::string name = "band " + std::to_string(b);
        if (auto error = CheckFrequency(name + " frequency", band.frequency))
            return error;
        // Zero is excluded because the section formulas divide by Q.
        if (!(band.q > 0 && band.q <= MaxQ))
            return name + " Q " + Describe(band.q) + " lies outside (0, " + Describe(MaxQ) + "]";
        if (!(std::fabs(band.gainDb) <= MaxGainDb))
            return name + " gain " + Describe(band.gainDb) + " dB lies outside -" + Describe(MaxGainDb) + " dB to " + Describe(MaxGainDb) + " dB";
        // The enum can hold a number that names no enumerator, and AnalogSections would treat such
        // a value as a low shelf.
        const int type = static_cast<int>(band.type);
        if (type < 0 || type > 2)
            return name + " type " + std::to_string(type) + " is none of 0 (peaking), 1 (high shelf), 2 (low shelf)";
    }
    for (int e = 0; e < EdgeCount; ++e) {
        const Edge& edge = description.edges[static_cast<size_t>(e)];
        const std::string name = e == 0 ? "low-pass" : "high-pass";
        if (auto error = CheckFrequency(name + " cutoff", edge.cutoff))
            return error;
        if (edge.slopeCode < 0 || edge.slopeCode >= EdgeAlignmentCount)
            return name + " slope code " + std::to_string(edge.slopeCode) + " lies outside 0 to " + std::to_string(EdgeAlignmentCount - 1);
    }
    return std::nullopt;
}

namespace {

// How far above its cutoff (in octaves) a low-pass edge of an alignment stays
// above the graph's floor, with a little margin; a high-pass edge mirrors it.
double OctavesAboveFloor(int code)
{
    // A zero in the row marks an unused section. The cutoff passed below is 1, so the frequency
    // argument is simply the ratio to the cutoff.
    const auto& row = EdgeAlignmentQ[static_cast<size_t>(code)];
    auto level = [&](double octaves) {
        double total = 0;
        for (float q : row) {
            if (q != 0)
                total += AnalogMagnitudeDb({ SectionKind::LowPass, 1, q }, std::exp2(octaves));
        }
        return total;
    };
    // Bisects for the point where the level drops through -30 dB; 40 halvings of 16 octaves leave
    // a negligible interval. A single section with a Q of 0.7071 crosses at about 2.49 octaves, so
    // 2.54 is returned. A row of zeros stays at 0 dB and yields 16.05.
    double low = 0, high = 16;
    for (int i = 0; i < 40; ++i) {
        const double middle = (low + high) / 2;
        (level(middle) >= -30 ? low : high) = middle;
    }
    return high + 0.05;
}

}

std::array<std::optional<AnalogSection>, AnalogSlots> AnalogSections(const EqualizerDescription& description)
{
    // The same k indexes the alignment row and the edge's slots, so both must have the same
    // length.
    static_assert(SectionsPerEdge == EdgeAlignmentSections);
    // Depends only on the constant alignment table, so it is worked out once, on the first call.
    static const auto octavesAboveFloor = [] {
        std::array<double, EdgeAlignmentCount> octaves {};
        for (int code = 0; code < EdgeAlignmentCount; ++code)
            octaves[static_cast<size_t>(code)] = OctavesAboveFloor(code);
        return octaves;
    }();
    std::array<std::optional<AnalogSection>, AnalogSlots> sections {};
    const int bandCount = std::clamp(description.bandCount, 0, MaxBands);
    for (int b = 0; b < bandCount; ++b) {
        const Band& band = description.bands[static_cast<size_t>(b)];
        SectionKind kind = band.type == BandType::Peaking ? SectionKind::Peaking
            : band.type == BandType::HighShelf            ? SectionKind::HighShelf
                                                          : SectionKind::LowShelf;
        // A disabled band keeps its slot at 0 dB, where numerator and denominator are equal and
        // the section is flat. A disabled edge, in contrast, leaves its slots empty.
        const double gainDb = band.enabled ? band.gainDb : 0.0;
        // The amplitude is the square root of the linear gain, hence 40 and not 20: +12 dB gives
        // about 1.995, whose square 3.98 is the gain at the peak.
        sections[static_cast<size_t>(b)] = AnalogSection { kind, band.frequency, band.q, std::pow(10.0, gainDb / 40.0) };
    }
    for (int e = 0; e < EdgeCount; ++e) {
        const Edge& edge = description.edges[static_cast<size_t>(e)];
        if (!edge.enabled || edge.slopeCode < 0 || edge.slopeCode >= EdgeAlignmentCount)
            continue;
        const auto& row = EdgeAlignmentQ[static_cast<size_t>(edge.slopeCode)];
        const auto used = std::count_if(row.begin(), row.end(), [](float q) { return q != 0; });
        const double reach = std::exp2(octavesAboveFloor[static_cast<size_t>(edge.slopeCode)]);
        for (int k = 0; k < SectionsPerEdge; ++k) {
            if (row[static_cast<size_t>(k)] == 0)
                continue;
            // The levels of cascaded sections add in dB, so each used section gets an equal part
            // of the -30 dB floor: with three in use, -10 dB each.
            AnalogSection section { e == 0 ? SectionKind::LowPass : SectionKind::HighPass, edge.cutoff, row[static_cast<size_t>(k)], 1.0,
                -30.0 / static_cast<double>(used) };
            // With a reach of 5.82, a low-pass edge at 1000 Hz is followed in full up to 5820 Hz,
            // and a high-pass edge from about 172 Hz upwards.
            if (e == 0)
                section.fullTo = edge.cutoff * reach;
            else
                section.fullFrom = edge.cutoff / reach;
            // Scales the tolerance in Score, so that the errors of all the edge's sections
            // together stay within that of one curve.
            section.share = 1.0 / static_cast<double>(used);
            // Slots have fixed positions, bands first, then the low-pass and the high-pass group.
            // Designer::Update compares slot by slot and redesigns just those that changed, which
            // relies on a section not moving when another is switched off.
            sections[static_cast<size_t>(MaxBands + e * SectionsPerEdge + k)] = section;
        }
    }
    return sections;
}

}
