/*
 * Checks the arithmetic that turns wheel and key input into new values, with no control or host
 * involved. Raw wheel deltas first become whole notches through a remainder the caller keeps;
 * notches or key directions then move Q and frequency by fractions of an octave, and gain by
 * tenths of a dB. Each test runs a table of named cases and compares for exact equality, so
 * rounding and the order of the limits count as part of the behaviour.
 */
#include "editing/edit_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vandrel;

namespace {

// Works in double and narrows to Single once, at the end. A stepping function that rounded after
// each notch could miss this value in the last bit and fail the exact comparison.
Single Reference(double value, double octaves)
{
    return static_cast<Single>(value * std::pow(2.0, octaves));
}

}

TEST(WheelNotches, PartialAndHugeDeltasAccumulateWithoutOverflow)
{
    struct Case {
        const char* name;
        std::vector<double> deltas;
        std::vector<int32_t> notches;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A notch is 120 units, and what is left over carries to the next call. Three deltas of 100
    // give 0, then 200 = 1 notch with 80 left, then 180 = 1 notch with 60 left. After 1e9 gives
    // 8333333 notches, 40 units remain, and -1e9 + 40 is exactly -8333333 notches.
    const Case cases[] = {
        { "whole notches", { 120, -240 }, { 1, -2 } },
        { "halves add up", { 60, 60 }, { 0, 1 } },
        { "small steps down", { -30, -30, -30, -30 }, { 0, 0, 0, -1 } },
        { "the rest carries", { 100, 100, 100 }, { 0, 1, 1 } },
        { "a turn back uses the rest", { 130, -20 }, { 1, 0 } },
        { "1e9 saturates", { 1e9, -1e9 }, { 8333333, -8333333 } },
        { "beyond 1e9 counts as 1e9", { 1e300, -HUGE_VAL }, { 8333333, -8333333 } },
        { "NaN adds nothing", { 60, nan, 60 }, { 0, 0, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double remainder = 0;
        std::vector<int32_t> notches;
        for (double delta : c.deltas)
            notches.push_back(TakeWheelNotches(remainder, delta));
        EXPECT_EQ(notches, c.notches);
        // The rest is less than one notch in either direction. A NaN would fail this comparison
        // too, so the NaN case also shows that the remainder was not spoiled.
        EXPECT_LT(std::fabs(remainder), 120);
    }
}

TEST(EditSteps, QStepsByOctaveFractionsWithinTheDragRange)
{
    struct Case {
        const char* name;
        Single q;
        int32_t notches;
        bool fine;
        Single expected;
    };
    // A notch is a sixth of an octave, a fine one a twenty-fourth, and the result is held to 0.4
    // .. 20. For 19 a notch up would be about 21.3, so 20 comes back; zero stays zero under any
    // factor and is lifted to 0.4.
    const Case cases[] = {
        { "a notch up", 10, 1, false, Reference(10, 1.0 / 6) },
        { "a notch down", 10, -1, false, Reference(10, -1.0 / 6) },
        { "a fine notch up", 2, 1, true, Reference(2, 1.0 / 24) },
        { "six notches double", 2, 6, false, 4 },
        { "three notches at once, rounded once", 1.7f, 3, false, Reference(1.7f, 0.5) },
        { "up to the ceiling", 19, 1, false, 20 },
        { "down to the floor", 0.42f, -1, false, 0.4f },
        { "a huge turn up", 1, 8333333, false, 20 },
        { "a huge turn down", 1, -8333333, false, 0.4f },
        { "zero rises to the floor", 0, 1, false, 0.4f },
        { "a host's larger Q comes back into range", 100, 0, false, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SteppedQ(c.q, c.notches, c.fine), c.expected);
    }
    // NaN is unequal to itself, so it can't stand in the table above. It has to pass through the
    // limits as NaN.
    EXPECT_TRUE(std::isnan(SteppedQ(std::numeric_limits<Single>::quiet_NaN(), 1, false)));
}

TEST(EditSteps, CutoffStepsToWholeHzHalfToEvenWithinItsLimits)
{
    struct Case {
        const char* name;
        Single f;
        int32_t notches;
        bool fine;
        Single minimum, maximum, expected;
    };
    // Here a notch is a twelfth of an octave and a fine one a forty-eighth. 20.25 and 21.75 double
    // to exactly 40.5 and 43.5, which shows ties going to the even neighbour, 40 and 44. With
    // crossed limits the maximum wins.
    const Case cases[] = {
        { "a notch up", 1000, 1, false, 20, 20000, 1059 },      // 1059.46
        { "a notch down", 1000, -1, false, 20, 20000, 944 },    // 943.87
        { "a fine notch up", 1000, 1, true, 20, 20000, 1015 },  // 1014.54
        { "an octave to a half, down to even", 20.25f, 12, false, 1, 20000, 40 },
        { "an octave to a half, up to even", 21.75f, 12, false, 1, 20000, 44 },
        { "to the maximum", 19000, 1, false, 20, 20000, 20000 },
        { "to the minimum", 25, -12, false, 20, 20000, 20 },
        { "crossed limits give the maximum", 1000, 1, false, 3000, 2000, 2000 },
        { "a huge turn", 1000, 8333333, true, 20, 20000, 20000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SteppedCutoff(c.f, c.notches, c.fine, c.minimum, c.maximum), c.expected);
    }
}

TEST(EditSteps, FrequencyKeyStepsMoveAtLeastOneHzWithinTheAudioRange)
{
    struct Case {
        const char* name;
        Single f;
        int direction;
        bool fine;
        Single expected;
    };
    // From 20 Hz a fine step gives 20.29, which rounds back to 20, so the result is moved on to
    // 21; from 30 Hz downwards 29.57 rounds to 30 and becomes 29. Without that least step a key
    // would be stuck at low frequencies.
    const Case cases[] = {
        { "a semitone up", 1000, 1, false, 1059 },
        { "a semitone down", 1000, -1, false, 944 },
        { "a fine step up", 1000, 1, true, 1015 },
        { "a fine step that rounds back moves 1 Hz up", 20, 1, true, 21 },
        { "a fine step that rounds back moves 1 Hz down", 30, -1, true, 29 },
        { "held at 20 Hz", 20, -1, false, 20 },
        { "held at 20 kHz", 20000, 1, false, 20000 },
        { "from beyond the range into it", 30000, -1, false, 20000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SteppedFrequency(c.f, c.direction, c.fine), c.expected);
    }
}

TEST(EditSteps, GainStepsOnTheTenthGridLimitedMaximumThenMinimum)
{
    struct Case {
        const char* name;
        Single gain;
        int32_t step;
        // The maximum comes before the minimum here, the reverse of the cutoff's arguments, and
        // with crossed limits it is the minimum that wins.
        Integer maximum, minimum;
        Single expected;
    };
    // The gain is first rounded to whole tenths, half to even, and then the step is added: 0.25 is
    // 2.5 tenths, so 2 + 1 = 3 gives 0.3, while 0.75 is 7.5, so 8 + 1 = 9 gives 0.9.
    const Case cases[] = {
        { "half a dB up", 0, 5, 12, -24, 0.5f },
        { "a tenth down", 0, -1, 12, -24, -0.1f },
        { "off the grid, half to even down", 0.25f, 1, 12, -24, 0.3f },
        { "off the grid, half to even up", 0.75f, 1, 12, -24, 0.9f },
        { "off the grid by a little", 1.23f, 5, 12, -24, 1.7f },
        { "to the maximum", 11.8f, 5, 12, -24, 12 },
        { "to the minimum", -23.9f, -5, 12, -24, -24 },
        { "crossed limits give the minimum", 0, 5, -30, -24, -24 },
        { "a huge gain comes back", 1e30f, -5, 12, -24, 12 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SteppedGain(c.gain, c.step, c.maximum, c.minimum), c.expected);
    }
}
