// The resources placed in the library file at build time.

#include "control/ocx/resources.h"

namespace vandrel::ocx {

namespace {

// Builds the control's toolbox picture as a complete BMP file and places it, with a text version
// record, in named sections of the library. The sizes below fix the array length that the encoder
// fills in file order: headers, palette, pixel rows. The same version is also returned as a
// structure.
constexpr uint32_t PaletteEntries = 16;
// BMP rows are padded to whole 32-bit units: 16 pixels of 4 bits are 64 bits, so 8 bytes. Pixels
// then start at 14 + 40 + 64 = 118, and the file takes 118 + 8 * 15 = 238 bytes.
constexpr uint32_t RowBytes = (ToolboxWidth * 4 + 31) / 32 * 4;
constexpr uint32_t PixelOffset = 14 + 40 + PaletteEntries * 4;
constexpr uint32_t FileSize = PixelOffset + RowBytes * ToolboxHeight;

// The standard palette as BMP stores it: blue, green, red, reserved.
constexpr uint8_t Palette[PaletteEntries][3] = {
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

// Encoded at compile time, so the file carries the finished bitmap.
constexpr std::array<uint8_t, FileSize> EncodeToolboxBitmap()
{
    std::array<uint8_t, FileSize> bytes {};
    size_t at = 0;
    // Low byte first, as BMP requires, whatever the byte order of the machine.
    auto put16 = [&](uint32_t value) {
        bytes[at++] = static_cast<uint8_t>(value);
        bytes[at++] = static_cast<uint8_t>(value >> 8);
    };
    auto put32 = [&](uint32_t value) {
        put16(value & 0xFFFF);
        put16(value >> 16);
    };
    bytes[at++] = 'B';
    bytes[at++] = 'M';
    put32(FileSize);
    put32(0);
    put32(PixelOffset);
    put32(40);
    put32(ToolboxWidth);
    put32(ToolboxHeight);
    put16(1);
    put16(4);
    put32(0);
    put32(RowBytes * ToolboxHeight);
    put32(0);
    put32(0);
    put32(PaletteEntries);
    put32(0);
    for (const auto& colour : Palette) {
        // The table rows hold red first, so they are reversed here: entry 9, FF 00 00, is written
        // 00 00 FF 00, which BMP reads as red.
        bytes[at++] = colour[2];
        bytes[at++] = colour[1];
        bytes[at++] = colour[0];
        bytes[at++] = 0;
    }
    // Rows bottom up, two pixels a byte, high nibble first.
    auto pixels = ToolboxPixels();
    for (int row = ToolboxHeight - 1; row >= 0; --row) {
        size_t start = at;
        for (int x = 0; x < ToolboxWidth; x += 2) {
            size_t i = static_cast<size_t>(row * ToolboxWidth + x);
            // Pixels 7 and 0 become 0x70. Reading i + 1 relies on an even width.
            bytes[at++] = static_cast<uint8_t>(pixels[i] << 4 | pixels[i + 1]);
        }
        at = start + RowBytes;
    }
    return bytes;
}

constexpr char FileVersion[] = "1.0.0.0";
constexpr char ProductName[] = "Vandrel";

}

// The initializer must stay a constant expression, or the section would hold no picture until the
// library is loaded. The section name repeats ToolboxBitmapSection and must match it.
[[gnu::used, gnu::section(".vandrel.resource.BITMAP.30000")]] extern const std::array<uint8_t, FileSize>
    ToolboxBitmapResource = EncodeToolboxBitmap();

// These lines repeat FileVersion and ProductName as literals, so change both together.
[[gnu::used, gnu::section(".vandrel.resource.VERSION.1")]] extern const char VersionResource[] =
    "FileVersion=1.0.0.0\n"
    "ProductVersion=1.0.0.0\n"
    "ProductName=Vandrel\n"
    "FileDescription=Vandrel\n"
    "InternalName=Vandrel\n"
    "OriginalFilename=Vandrel.ocx\n";

vandrel::com::VersionRecord VersionRecordOfLibrary()
{
    return { .fileVersion = FileVersion,
        .productVersion = FileVersion,
        .productName = ProductName,
        .fileDescription = ProductName,
        .companyName = {},
        .legalCopyright = {} };
}

}
