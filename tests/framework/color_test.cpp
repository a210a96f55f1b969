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
