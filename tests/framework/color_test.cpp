#include "framework/color.h"

#include <gtest/gtest.h>

using vandrel::framework::ClassifyColor;
using vandrel::framework::ColorKind;
using vandrel::framework::ResolveColor;
using vandrel::framework::Rgb;

TEST(Color, DirectColoursAreBgr)
{
    EXPECT_EQ(ResolveColor(0x000000FF), (Rgb { 255, 0, 0 }));
    EXPECT_EQ(ResolveColor(0x0000FF00), (Rgb { 0, 255, 0 }));
    EXPECT_EQ(ResolveColor(0x00FF0000), (Rgb { 0, 0, 255 }));
    EXPECT_EQ(ResolveColor(0x00969696), (Rgb { 150, 150, 150 }));
    EXPECT_EQ(ResolveColor(0x00FF00FF), (Rgb { 255, 0, 255 }));
    EXPECT_EQ(ClassifyColor(0x00123456), ColorKind::Direct);
}

TEST(Color, ClassicSystemPalette)
{
    EXPECT_EQ(ResolveColor(0x80000008), (Rgb { 0, 0, 0 }));        // window text
    EXPECT_EQ(ResolveColor(0x8000000E), (Rgb { 255, 255, 255 }));  // highlighted text
    EXPECT_EQ(ResolveColor(0x80000007), (Rgb { 0, 0, 0 }));        // menu text
    EXPECT_EQ(ResolveColor(0x80000006), (Rgb { 0, 0, 0 }));        // window frame
    EXPECT_EQ(ResolveColor(0x8000000F), (Rgb { 212, 208, 200 }));  // button face
    EXPECT_EQ(ResolveColor(0x80000005), (Rgb { 255, 255, 255 }));  // window
    EXPECT_EQ(ClassifyColor(0x8000000F), ColorKind::System);
    EXPECT_EQ(ClassifyColor(0x8000001E), ColorKind::System);
}

TEST(Color, FallbacksAreDocumentedAndTotal)
{
    // Unknown system indexes and system colours with other bits: black.
    EXPECT_EQ(ClassifyColor(0x8000001F), ColorKind::UnknownSystem);
    EXPECT_EQ(ClassifyColor(0x80000019), ColorKind::UnknownSystem);
    EXPECT_EQ(ClassifyColor(0x800000FF), ColorKind::UnknownSystem);
    EXPECT_EQ(ClassifyColor(0x80FF0008), ColorKind::UnknownSystem);
    EXPECT_EQ(ResolveColor(0x800000FF), (Rgb { 0, 0, 0 }));
    EXPECT_EQ(ResolveColor(0x8001000F), (Rgb { 0, 0, 0 }));
    EXPECT_EQ(ResolveColor(0xFFFFFFFF), (Rgb { 255, 255, 255 }));
    // Another high byte: the low 24 bits as 0xBBGGRR.
    EXPECT_EQ(ClassifyColor(0x02123456), ColorKind::Other);
    EXPECT_EQ(ResolveColor(0x02123456), (Rgb { 0x56, 0x34, 0x12 }));
    EXPECT_EQ(ResolveColor(0x7F0000FF), (Rgb { 255, 0, 0 }));
    // Every high byte and a spread of low bits resolve without fault.
    for (uint32_t high = 0; high < 256; ++high) {
        for (uint32_t low : { 0u, 8u, 15u, 30u, 31u, 255u, 0xFFFFu, 0xFFFFFFu })
            (void)ResolveColor((high << 24) | low);
    }
}

TEST(Color, ContrastRatioFollowsWcag)
{
    using vandrel::framework::ContrastRatio;
    EXPECT_NEAR(ContrastRatio({ 0, 0, 0 }, { 255, 255, 255 }), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({ 255, 255, 255 }, { 255, 255, 255 }), 1.0, 1e-9);
    // Red on white is the classic failing case: 4.0, below text's 4.5.
    EXPECT_NEAR(ContrastRatio({ 255, 0, 0 }, { 255, 255, 255 }), 4.0, 0.01);
    EXPECT_NEAR(ContrastRatio({ 255, 0, 0 }, { 0, 0, 0 }), 5.25, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio({ 10, 200, 30 }, { 90, 5, 250 }), ContrastRatio({ 90, 5, 250 }, { 10, 200, 30 }));
}

TEST(Color, ContrastingColorKeepsWhatSufficesAndMovesTheLeastOtherwise)
{
    using vandrel::framework::ContrastingColor;
    using vandrel::framework::ContrastRatio;
    struct Case {
        Rgb preferred, background, expected;
    };
    const Case cases[] = {
        { { 255, 255, 255 }, { 0, 0, 0 }, { 255, 255, 255 } },  // enough already: unchanged
        { { 255, 0, 0 }, { 0, 0, 0 }, { 255, 0, 0 } },          // the classic curve
        // A colour that has to move aims at 7:1 where the background allows it.
        { { 255, 255, 255 }, { 255, 255, 255 }, { 89, 89, 89 } },  // white on white: a grey that reads
        { { 255, 0, 0 }, { 255, 255, 255 }, { 182, 0, 0 } },       // red on white: a darker red, still red
        { { 0, 0, 0 }, { 53, 53, 53 }, { 196, 196, 196 } },        // black on a dark face: toward white
        { { 128, 128, 128 }, { 118, 118, 118 }, { 0, 0, 0 } },     // on mid grey 7:1 is out of reach: black
    };
    for (const Case& c : cases) {
        Rgb result = ContrastingColor(c.preferred, c.background);
        EXPECT_EQ(result, c.expected) << int(c.preferred.r) << "," << int(c.preferred.g) << "," << int(c.preferred.b);
        EXPECT_GE(ContrastRatio(result, c.background), 4.5);
    }
}

TEST(Color, ContrastingColorReachesTheMinimumOnEveryBackground)
{
    using vandrel::framework::ContrastingColor;
    using vandrel::framework::ContrastRatio;
    const Rgb preferred[] = { { 255, 255, 255 }, { 0, 0, 0 }, { 255, 0, 0 }, { 255, 0, 255 }, { 128, 128, 128 } };
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 51) {
                Rgb background { static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b) };
                for (Rgb p : preferred)
                    ASSERT_GE(ContrastRatio(ContrastingColor(p, background), background), 4.5) << r << "," << g << "," << b;
            }
        }
    }
}
