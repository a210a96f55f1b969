// Encoding the toolbox picture as a 4-bit BMP file.

#include "tests/support/toolbox_bitmap.h"

#include <string>

namespace vandrel::com {

namespace {

// Red, green, blue, in the order of PaletteColor, whose values index this table.
constexpr uint8_t StandardPalette[16][3] = {
    { 0x00, 0x00, 0x00 },
    { 0x80, 0x00, 0x00 },
    { 0x00, 0x80, 0x00 },
    { 0x80, 0x80, 0x00 },
    { 0x00, 0x00, 0x80 },
    { 0x80, 0x00, 0x80 },
    { 0x00, 0x80, 0x80 },
    { 0xC0, 0xC0, 0xC0 },
    { 0x80, 0x80, 0x80 },
    { 0xFF, 0x00, 0x00 },
    { 0x00, 0xFF, 0x00 },
    { 0xFF, 0xFF, 0x00 },
    { 0x00, 0x00, 0xFF },
    { 0xFF, 0x00, 0xFF },
    { 0x00, 0xFF, 0xFF },
    { 0xFF, 0xFF, 0xFF },
};

// Low byte first, as BMP stores numbers: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped.
void Put16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

}

Result<std::vector<uint8_t>> MakeToolboxBitmap(std::span<const uint8_t> pixels, int width, int height)
{
    // The size limits come first, so the product cannot overflow and the arithmetic below stays
    // small.
    if (width <= 0 || height <= 0 || width > 256 || height > 256
        || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return Failure { "toolbox bitmap: " + std::to_string(pixels.size()) + " pixels for " + std::to_string(width)
            + " x " + std::to_string(height) };
    for (uint8_t pixel : pixels) {
        if (pixel > 15)
            return Failure { "toolbox bitmap: palette index " + std::to_string(pixel) + " beyond 15" };
    }
    // Rows of 4-bit pixels, padded to 4 bytes, stored from the bottom up.
    uint32_t stride = (static_cast<uint32_t>(width) * 4 + 31) / 32 * 4;
    // For 16 x 15, a row is (64 + 31) / 32 * 4 = 8 bytes and the image 120. The pixels start at 14
    // + 40 + 64 = 118, after two headers and the palette, giving a file of 238 bytes.
    uint32_t imageSize = stride * static_cast<uint32_t>(height);
    uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> bytes { 'B', 'M' };
    Put32(bytes, offset + imageSize);
    Put32(bytes, 0);
    Put32(bytes, offset);
    Put32(bytes, 40);
    Put32(bytes, static_cast<uint32_t>(width));
    // A positive height declares the rows bottom-up, matching the loop below.
    Put32(bytes, static_cast<uint32_t>(height));
    Put16(bytes, 1);
    Put16(bytes, 4);
    Put32(bytes, 0);
    Put32(bytes, imageSize);
    Put32(bytes, 0);
    Put32(bytes, 0);
    Put32(bytes, 16);
    Put32(bytes, 0);
    for (const auto& color : StandardPalette) {
        // Palette entries are stored blue, green, red and a zero byte.
        bytes.push_back(color[2]);
        bytes.push_back(color[1]);
        bytes.push_back(color[0]);
        bytes.push_back(0);
    }
    for (int row = height - 1; row >= 0; --row) {
        std::vector<uint8_t> line(stride, 0);
        for (int column = 0; column < width; ++column) {
            uint8_t pixel = pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
            // The left pixel of a pair takes the high four bits: 1 then 15 gives 0x1F. An odd
            // width leaves the last low half zero, like the padding.
            line[static_cast<size_t>(column) / 2] |= column % 2 == 0 ? static_cast<uint8_t>(pixel << 4) : pixel;
        }
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
}

}
