/*
 * Checks the functions that turn pointer positions back into frequency, gain and Q, against the
 * forward mappings used for drawing. The round trips send a value through the forward mapping,
 * narrow it to Single as a pointer position would be, and expect the value back. Further tables
 * feed zero or negative scales and extreme positions, where the results must stay finite and in
 * range.
 */
#include "editing/inverse_mappings.h"

#include "view/geometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace vandrel;

namespace {

// The scales after a resize to the design size.
ControlState DesignScales()
{
    ControlState s;
    s.Left_Margin = 100;
    // With 20 dB at y = 0 and 68.1 twips a dB, the 0 dB line lies at y = 1362.
    s.Grid_TopdB = 20;
    s.X_Scale = static_cast<Single>(9620 / 3 / std::log(10.0));
    s.Y_Scale = 68.1f;
    return s;
}

}

TEST(FrequencyAtX, InvertsFreqToXToTheWholeHz)
{
    const ControlState s = DesignScales();
    for (double f : { 20.0, 21.0, 99.0, 100.0, 999.0, 1000.0, 1001.0, 4321.0, 12345.0, 19999.0 }) {
        SCOPED_TRACE(f);
        // Half a Hz up, where the floor is robust against the float x.
        Single x = static_cast<Single>(FreqToX(s, f + 0.5) - s.Left_Margin);
        EXPECT_EQ(std::floor(FrequencyAtX(x, s.X_Scale)), f);
        Single exact = static_cast<Single>(FreqToX(s, f) - s.Left_Margin);
        // At the exact frequency the float x may land a hair below the whole number, where a floor
        // would give one Hz less, so only closeness relative to f is asked for.
        EXPECT_NEAR(FrequencyAtX(exact, s.X_Scale), f, f * 1e-6);
    }
}

TEST(FrequencyAtX, DegenerateScalesAndFarPointersStayFinite)
{
    struct Case {
        const char* name;
        Single x, scale;
        double low, high;
    };
    // Position 0 stands for 20 Hz and the frequency grows as 20 * e^(x / scale). With 1000 / -1000
    // that is 20 / e = 7.358. A zero scale with x = 0 gives 20 rather than a NaN.
    const Case cases[] = {
        { "zero scale, at the origin", 0, 0, 20, 20 },
        { "zero scale, right", 1, 0, 1e38, FLT_MAX },
        { "zero scale, left", -1, 0, 0, 1e-37 },
        { "far right", FLT_MAX, 1e-30f, 1e38, FLT_MAX },
        { "far left", -FLT_MAX, 1e-30f, 0, 1e-37 },
        { "negative scale turns the axis round", 1000, -1000, 7.35, 7.36 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Single f = FrequencyAtX(c.x, c.scale);
        EXPECT_TRUE(std::isfinite(f));
        // Two cases have 0 as their lower bound; this keeps zero itself out, since it has no place
        // on a logarithmic axis.
        EXPECT_GT(f, 0);
        EXPECT_GE(f, c.low);
        EXPECT_LE(f, c.high);
    }
}

TEST(GainAtY, InvertsdBToYToTheTenth)
{
    const ControlState s = DesignScales();
    for (int tenths = -300; tenths <= 200; ++tenths) {
        Single g = static_cast<Single>(tenths / 10.0);
        Single y = static_cast<Single>(dBToY(s, g));
        ASSERT_EQ(GainAtY(y, s.Y_Scale, s.Grid_TopdB), g) << g;
    }
}

TEST(GainAtY, RoundsHalfTenthsToEvenAndSaturates)
{
    struct Case {
        const char* name;
        Single y, scale;
        Single dB;
    };
    // n is the distance from the top in tenths, rounded half to even: 1025 / 100 = 10.25 dB gives
    // n = 102 and 20 - 10.2 = 9.8. It stops at 32767, hence 20 - 3276.7 = -3256.7. Positions above
    // the top are not held to it, so -700 gives 27.
    const Case cases[] = {
        { "10.25 is n = 102", 1025, 100, 9.8f },
        { "10.75 is n = 108", 1075, 100, 9.2f },
        { "1.25 is n = 12", 125, 100, 18.8f },
        { "above the top", -700, 100, 27 },
        { "zero scale, at the top", 0, 0, 20 },
        { "zero scale, below: n saturates", 1, 0, -3256.7f },
        { "zero scale, above: m saturates", -1, 0, 3276.7f },
        { "far below", FLT_MAX, 1, -3256.7f },
        { "far above", -FLT_MAX, 1, 3276.7f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GainAtY(c.y, c.scale, 20), c.dB);
    }
}

TEST(QFromMarkWidth, InvertsTheMarkSpacing)
{
    struct Case {
        const char* name;
        Single d;
        Single e, Q;
    };
    // The width e is the distance / 500, held to 0.072 .. 3.6, and Q is 1.44 / e cut to tenths. At
    // 460 that is 1.565, so 1.5. The float nearest 0.72 lies slightly above it, so the quotient
    // falls just short of 2 and is cut to 1.9.
    const Case cases[] = {
        { "Q 2 comes back a step lower", 360, 0.72f, 1.9f },
        { "460 twips", 460, 0.92f, 1.5f },
        { "Q 10", 72, 0.144f, 10 },
        { "on the centre", 0, 0.072f, 20 },
        { "across the centre", -500, 0.072f, 20 },
        { "beyond 1800", 5000, 3.6f, 0.4f },
        { "far beyond", FLT_MAX, 3.6f, 0.4f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Single e = MarkWidthAt(c.d);
        EXPECT_EQ(e, c.e);
        EXPECT_EQ(QFromMarkWidth(e), c.Q);
    }

    // Marks at 720 / Q give back Q or the tenth below it, never more.
    for (int tenths = 4; tenths <= 200; ++tenths) {
        // Q from 0.4 to 20 puts the marks 1800 down to 36 twips out, the span in which the width
        // is not limited.
        Single Q = static_cast<Single>(tenths / 10.0);
        Single back = QFromMarkWidth(MarkWidthAt(static_cast<Single>(720.0 / Q)));
        EXPECT_TRUE(back == Q || back == static_cast<Single>((tenths - 1) / 10.0)) << Q << " gave " << back;
    }
}
