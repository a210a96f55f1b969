/*
 * Checks the two steps between an equalizer's settings and its filter design: CheckDescription,
 * which returns no value for a usable description and a message for a bad one, and AnalogSections,
 * which lays the bands and edges out in fixed slots. The tests start from one valid description
 * and alter a copy, so a failure points at the altered value. The slot layout matters to the later
 * steps, which address sections by slot number.
 */
#include "vandrel/Dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vandrel::dsp;

namespace {

// A band is given as frequency, Q, gain and type, an edge as cutoff, enabled and slope code. Edge
// 0 is the low-pass and edge 1 the high-pass. Changing these values changes the slots and messages
// the tests below expect.
EqualizerDescription TwoBandsAndEdges()
{
    EqualizerDescription description;
    description.bandCount = 2;
    description.bands[0] = { 100, 0.7, 6, BandType::LowShelf };
    description.bands[1] = { 3000, 2, -4, BandType::Peaking };
    description.edges[0] = { 18000, true, 6 };
    description.edges[1] = { 30, true, 2 };
    return description;
}

// Both ends of the sample rate range are themselves accepted.
TEST(DspDescription, AValidDescriptionPasses)
{
    EXPECT_EQ(CheckDescription(TwoBandsAndEdges(), 48000), std::nullopt);
    EXPECT_EQ(CheckDescription(TwoBandsAndEdges(), MinSampleRate), std::nullopt);
    EXPECT_EQ(CheckDescription(TwoBandsAndEdges(), MaxSampleRate), std::nullopt);
}

TEST(DspDescription, BadValuesAreNamed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // spoil damages either the description or the sample rate, both passed by reference. expected
    // is a part of the message, so the wording around it is free to change.
    struct Case {
        const char* name;
        std::function<void(EqualizerDescription&, double&)> spoil;
        const char* expected;
    };
    // Bands are named by their index from 0 and edges by their role. NaN has cases of its own
    // because every ordered comparison with it is false, so a check written as "below the minimum
    // or above the maximum" would let it through.
    const Case cases[] = {
        { "rate below 8 kHz", [](auto&, double& rate) { rate = 7999; }, "sample rate 7999 Hz" },
        { "rate above 384 kHz", [](auto&, double& rate) { rate = 400000; }, "sample rate 400000 Hz" },
        { "rate NaN", [&](auto&, double& rate) { rate = nan; }, "sample rate nan" },
        { "negative band count", [](auto& d, double&) { d.bandCount = -1; }, "band count -1" },
        { "too many bands", [](auto& d, double&) { d.bandCount = 17; }, "band count 17" },
        { "zero frequency", [](auto& d, double&) { d.bands[1].frequency = 0; }, "band 1 frequency 0 Hz" },
        { "negative frequency", [](auto& d, double&) { d.bands[0].frequency = -20; }, "band 0 frequency -20 Hz" },
        { "infinite frequency", [&](auto& d, double&) { d.bands[0].frequency = infinity; }, "band 0 frequency inf Hz" },
        { "NaN frequency", [&](auto& d, double&) { d.bands[0].frequency = nan; }, "band 0 frequency nan Hz" },
        { "zero Q", [](auto& d, double&) { d.bands[1].q = 0; }, "band 1 Q 0" },
        { "negative Q", [](auto& d, double&) { d.bands[1].q = -1; }, "band 1 Q -1" },
        { "NaN Q", [&](auto& d, double&) { d.bands[1].q = nan; }, "band 1 Q nan" },
        { "absurd Q", [](auto& d, double&) { d.bands[1].q = 1e6; }, "band 1 Q 1e+06" },
        { "absurd gain", [](auto& d, double&) { d.bands[0].gainDb = 200; }, "band 0 gain 200 dB" },
        { "NaN gain", [&](auto& d, double&) { d.bands[0].gainDb = nan; }, "band 0 gain nan dB" },
        { "unknown type", [](auto& d, double&) { d.bands[0].type = static_cast<BandType>(3); }, "band 0 type 3" },
        { "zero cutoff", [](auto& d, double&) { d.edges[1].cutoff = 0; }, "high-pass cutoff 0 Hz" },
        { "NaN cutoff", [&](auto& d, double&) { d.edges[0].cutoff = nan; }, "low-pass cutoff nan Hz" },
        { "unknown slope", [](auto& d, double&) { d.edges[0].slopeCode = 9; }, "low-pass slope code 9" },
    };
    // Each case spoils a fresh copy, so just one value is wrong at a time and the message cannot
    // come from an earlier case.
    for (const Case& c : cases) {
        EqualizerDescription description = TwoBandsAndEdges();
        double rate = 48000;
        c.spoil(description, rate);
        const auto error = CheckDescription(description, rate);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_NE(error->find(c.expected), std::string::npos) << c.name << ": " << *error;
    }
}

// Band 5 lies outside a count of 2, so what is left in it does not matter. Lowering the count
// therefore needs no clearing of the bands behind it.
TEST(DspDescription, BandsBeyondTheCountAreNotChecked)
{
    EqualizerDescription description = TwoBandsAndEdges();
    description.bands[5].frequency = -1;
    EXPECT_EQ(CheckDescription(description, 48000), std::nullopt);
}

TEST(DspDescription, SectionsTakeTheirSlots)
{
    // Band k goes into slot k. The low-pass sections begin at MaxBands and the high-pass sections
    // four slots later, whatever the band count is.
    const auto sections = AnalogSections(TwoBandsAndEdges());
    ASSERT_TRUE(sections[0] && sections[1]);
    EXPECT_EQ(sections[0]->kind, SectionKind::LowShelf);
    // The amplitude is the square root of the linear gain, hence 40 and not 20 in the exponent: -4
    // dB gives 10 to the -0.1, about 0.794, whose square is the gain of -4 dB.
    EXPECT_DOUBLE_EQ(sections[1]->amplitude, std::pow(10.0, -4 / 40.0));
    EXPECT_FALSE(sections[2]);
    // Slope code 6 has four low-pass sections, code 2 one high-pass section.
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(sections[MaxBands + k]) << k;
        EXPECT_EQ(sections[MaxBands + k]->kind, SectionKind::LowPass);
        EXPECT_DOUBLE_EQ(sections[MaxBands + k]->floorDb, -7.5);
    }
    ASSERT_TRUE(sections[MaxBands + 4]);
    EXPECT_EQ(sections[MaxBands + 4]->kind, SectionKind::HighPass);
    // Compared in single precision, which accepts a q that differs from 0.5 only by float
    // rounding.
    EXPECT_FLOAT_EQ(static_cast<float>(sections[MaxBands + 4]->q), 0.5f);
    EXPECT_FALSE(sections[MaxBands + 5]);

    EqualizerDescription off = TwoBandsAndEdges();
    // An edge that is off leaves its slots empty, in contrast to a band that is off.
    off.edges[0].enabled = false;
    EXPECT_FALSE(AnalogSections(off)[MaxBands]);

    // A band that is off keeps its slot as a flat section, so switching it
    // keeps the state of the others.
    off.bands[1].enabled = false;
    // An amplitude of 1 is 0 dB, so the section passes the signal unchanged while it still holds
    // the band's frequency.
    ASSERT_TRUE(AnalogSections(off)[1]);
    EXPECT_EQ(AnalogSections(off)[1]->amplitude, 1.0);
    EXPECT_EQ(AnalogSections(off)[1]->frequency, off.bands[1].frequency);
}

}
