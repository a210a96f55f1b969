/*
 * Measures how closely the digital sections follow the analog ones they are designed from. The
 * deviation helpers walk up the frequency axis and compare the summed digital magnitudes in dB
 * with the analog magnitude, and Stable checks the coefficients themselves. With these the tests
 * cover centres beyond Nyquist, the ends of the accepted ranges, and bells where the plain
 * cookbook design is known to deviate. The last test holds the Designer, which keeps state between
 * updates, to the exact result of a design from scratch.
 */
#include "vandrel/Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vandrel::dsp;

namespace {

// Both poles of z² + a1 z + a2 lie inside the unit circle exactly when |a2| < 1 and |a1| < 1 + a2.
// With a2 = 0.9, for example, a1 may range between -1.9 and 1.9. The b coefficients cannot make a
// section unstable, so they need only be finite.
bool Stable(const Coefficients& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) && std::isfinite(c.a2)
        && std::fabs(c.a2) < 1 && std::fabs(c.a1) < 1 + c.a2;
}

// The largest deviation from the analog section below 0.45 fs, where the
// analog magnitude is above -30 dB.
double WorstDeviation(const AnalogSection& section, const DigitalSections& d, double rate)
{
    double worst = 0;
    // Steps of 2 percent space the points evenly on a logarithmic axis, roughly 390 of them from
    // 10 Hz to 21.6 kHz at a rate of 48 kHz.
    for (double f = 10; f < 0.45 * rate; f *= 1.02) {
        const double analog = AnalogMagnitudeDb(section, f);
        double digital = 0;
        // An analog section may become a cascade of several digital ones. Their magnitudes
        // multiply, so the values in dB add up.
        for (int k = 0; k < d.count; ++k)
            digital += MagnitudeDb(d.sections[static_cast<size_t>(k)], f, rate);
        if (analog > -30)
            worst = std::max(worst, std::fabs(digital - analog));
    }
    return worst;
}

// Measures one set of coefficients as a cascade of one. The count is not set here, so this relies
// on a fresh DigitalSections already counting one section.
double WorstDeviation(const AnalogSection& section, const Coefficients& c, double rate)
{
    DigitalSections single;
    single.sections[0] = c;
    return WorstDeviation(section, single, rate);
}

// Centres and cutoffs at and above Nyquist make finite, stable sections that
// follow the analog skirt below Nyquist: within a dB, except for a resonant
// high-pass whose peak sits at Nyquist.
TEST(DspDesign, SectionsAtAndAboveNyquistFollowTheSkirt)
{
    const SectionKind kinds[] = { SectionKind::Peaking, SectionKind::HighShelf, SectionKind::LowShelf, SectionKind::LowPass, SectionKind::HighPass };
    for (double rate : { 8000.0, 44100.0, 384000.0 }) {
        for (SectionKind kind : kinds) {
            // Multiples of the sample rate, so 0.5 is Nyquist itself and 100 lies far beyond it.
            // The product is held to MaxFrequency, the highest centre a section should be given.
            for (double multiple : { 0.5, 0.75, 1.0, 3.0, 100.0 }) {
                for (double q : { 0.3, 1.0, 4.0 }) {
                    for (double gain : { -18.0, 18.0 }) {
                        const AnalogSection section { kind, std::min(multiple * rate, MaxFrequency), q, std::pow(10.0, gain / 40) };
                        const DigitalSections c = DesignSections(section, rate);
                        for (int k = 0; k < c.count; ++k)
                            ASSERT_TRUE(Stable(c.sections[static_cast<size_t>(k)])) << static_cast<int>(kind) << " at " << multiple << " fs";
                        // Among the Q values tried, only 4 is above 1, so the wider allowance goes
                        // to the high-pass at that Q alone.
                        const double allowed = kind == SectionKind::HighPass && q > 1 ? 3.5 : 1.0;
                        EXPECT_LE(WorstDeviation(section, c, rate), allowed) << static_cast<int>(kind) << " at " << multiple << " fs, Q " << q << ", " << rate << " Hz";
                    }
                }
            }
        }
    }
}

TEST(DspDesign, ExtremesStayFinite)
{
    // Pairs the ends of the frequency range with very low or the highest Q and the largest boost
    // or cut. Only stability is asked for here, of both designs; how well they follow the analog
    // curve is left to the other tests.
    const AnalogSection extremes[] = {
        { SectionKind::Peaking, MinFrequency, 0.01, std::pow(10.0, MaxGainDb / 40) },
        { SectionKind::Peaking, MaxFrequency, MaxQ, std::pow(10.0, -MaxGainDb / 40) },
        { SectionKind::LowShelf, MinFrequency, MaxQ, std::pow(10.0, -MaxGainDb / 40) },
        { SectionKind::HighShelf, MaxFrequency, 0.01, std::pow(10.0, MaxGainDb / 40) },
        { SectionKind::LowPass, MinFrequency, MaxQ, 1 },
        { SectionKind::HighPass, MaxFrequency, MaxQ, 1 },
    };
    for (double rate : { MinSampleRate, MaxSampleRate }) {
        for (const AnalogSection& section : extremes) {
            EXPECT_TRUE(Stable(DesignSection(section, rate))) << static_cast<int>(section.kind) << " " << section.frequency;
            EXPECT_TRUE(Stable(CookbookSection(section, rate))) << static_cast<int>(section.kind) << " " << section.frequency;
        }
    }
}

// Bells where the cookbook's bilinear warping shows, at 48 kHz.
TEST(DspDesign, BellsKeepTheirShape)
{
    // Each case has two bounds. Ours must stay below the first, and the cookbook must exceed the
    // second, which proves that the case is hard enough to tell the two designs apart.
    struct Case {
        const char* name;
        double frequency, q, gain;
        double oursAtMost, cookbookAtLeast;
    };
    const Case cases[] = {
        { "bell below fs/4", 5700, 2, -12, 0.05, 0.6 },
        { "broad deep cut", 1000, 0.3, -18, 0.1, 0.6 },
        { "16 kHz bell", 16000, 1, 12, 0.3, 3 },
    };
    for (const Case& c : cases) {
        const AnalogSection bell { SectionKind::Peaking, c.frequency, c.q, std::pow(10.0, c.gain / 40) };
        EXPECT_LE(WorstDeviation(bell, DesignSections(bell, 48000), 48000), c.oursAtMost) << c.name;
        EXPECT_GE(WorstDeviation(bell, CookbookSection(bell, 48000), 48000), c.cookbookAtLeast) << c.name;
    }
}

// One Designer goes through all the updates, so anything it wrongly kept from an earlier step
// shows up as a difference from Design, which starts afresh each time.
TEST(DspDesign, DesignerRedesignsWhatChanged)
{
    EqualizerDescription description;
    description.bandCount = 3;
    description.bands[0] = { 80, 0.7, 4, BandType::LowShelf };
    description.bands[1] = { 1000, 1.4, -6, BandType::Peaking };
    description.bands[2] = { 9000, 0.7, 3, BandType::HighShelf };
    description.edges[1] = { 25, true, 4 };
    Designer designer;
    // Coefficients are compared byte for byte: a reused section must be identical, not merely
    // close. In an inactive slot they are ignored, since nothing runs them.
    auto same = [](const SectionSet& a, const SectionSet& b) {
        for (size_t k = 0; k < MaxSections; ++k) {
            if (a.active[k] != b.active[k] || (a.active[k] && std::memcmp(&a.sections[k], &b.sections[k], sizeof(Coefficients)) != 0))
                return false;
        }
        return a.sampleRate == b.sampleRate;
    };
    EXPECT_TRUE(same(designer.Update(description, 48000), Design(description, 48000)));
    description.bands[1].gainDb = 9;
    EXPECT_TRUE(same(designer.Update(description, 48000), Design(description, 48000)));
    // Drops the third band and adds a low-pass in one update, so one slot has to be emptied while
    // others are filled.
    description.bandCount = 2;
    description.edges[0] = { 12000, true, 7 };
    EXPECT_TRUE(same(designer.Update(description, 48000), Design(description, 48000)));
    // Only the rate changes. Every section depends on it, so none may be kept although the
    // description is the same.
    EXPECT_TRUE(same(designer.Update(description, 96000), Design(description, 96000)));
    description.edges[1].enabled = false;
    EXPECT_TRUE(same(designer.Update(description, 96000), Design(description, 96000)));
}

}
