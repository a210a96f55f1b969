// The toolbox picture: a 16-colour BMP file, rows stored bottom-up.

#include "tests/support/toolbox_bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vandrel::com;

namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(ToolboxBitmap, IsASixteenColourBitmapFile)
{
    std::vector<uint8_t> pixels(16 * 15, static_cast<uint8_t>(PaletteColor::Silver));
    pixels[0] = static_cast<uint8_t>(PaletteColor::Red);              // top left
    pixels[14 * 16 + 15] = static_cast<uint8_t>(PaletteColor::Blue);  // bottom right
    auto bitmap = MakeToolboxBitmap(pixels);
    ASSERT_TRUE(bitmap) << bitmap.Error();
    const auto& bytes = bitmap.Value();
    ASSERT_EQ(bytes.size(), 14u + 40u + 64u + 8u * 15u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(Read32(bytes, 2), bytes.size());
    EXPECT_EQ(Read32(bytes, 10), 118u);
    EXPECT_EQ(Read32(bytes, 18), 16u);
    EXPECT_EQ(Read32(bytes, 22), 15u);
    EXPECT_EQ(bytes[28], 4);  // bits per pixel
    // Palette entry 9 is red, stored blue, green, red.
    EXPECT_EQ(Read32(bytes, 54 + 9 * 4), 0x00FF0000u);
    // The first stored row is the bottom one; pixels fill high nibbles first.
    EXPECT_EQ(bytes[118 + 7], 0x7C);
    EXPECT_EQ(bytes[118 + 14 * 8], 0x97);

    EXPECT_FALSE(MakeToolboxBitmap(std::vector<uint8_t>(16 * 14, 0)));
    pixels[3] = 16;
    EXPECT_FALSE(MakeToolboxBitmap(pixels));
}

}
