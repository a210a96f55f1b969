// The resources Vandrel.ocx carries in its file: the toolbox bitmap and the
// version record, read from their sections as a tool reads them, without
// loading the library.

#include "control/ocx/resources.h"
#include "tests/support/toolbox_bitmap.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The contents of the named section of a 64-bit ELF file.
std::optional<Bytes> SectionOf(const Bytes& file, std::string_view name)
{
    // Copies a value out only if it lies wholly inside the file. The offset is compared first, so
    // the subtraction after it cannot wrap. The copy goes through memcpy because an offset in the
    // file need not suit the alignment of the type.
    auto read = [&](size_t offset, auto& value) {
        if (offset > file.size() || file.size() - offset < sizeof value)
            return false;
        std::memcpy(&value, file.data() + offset, sizeof value);
        return true;
    };
    Elf64_Ehdr header;
    if (!read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return std::nullopt;
    // The header of the section holding the section names, found at index e_shstrndx of the
    // section header table. Without it no section could be told by name.
    Elf64_Shdr names;
    if (!read(header.e_shoff + size_t { header.e_shstrndx } * sizeof(Elf64_Shdr), names))
        return std::nullopt;
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        if (!read(header.e_shoff + i * sizeof(Elf64_Shdr), section))
            return std::nullopt;
        // sh_name is an offset into the names section, not into the file. A section whose name
        // would start past the end is passed over, and strnlen keeps an unterminated name within
        // the file.
        size_t at = names.sh_offset + section.sh_name;
        if (at >= file.size())
            continue;
        std::string_view candidate(reinterpret_cast<const char*>(file.data() + at), strnlen(reinterpret_cast<const char*>(file.data() + at), file.size() - at));
        if (candidate != name)
            continue;
        // Again the offset goes first, so the subtraction cannot wrap and a section running past
        // the end gives no value instead of a read beyond the buffer.
        if (section.sh_offset > file.size() || file.size() - section.sh_offset < section.sh_size)
            return std::nullopt;
        return Bytes(file.begin() + static_cast<ptrdiff_t>(section.sh_offset),
            file.begin() + static_cast<ptrdiff_t>(section.sh_offset + section.sh_size));
    }
    return std::nullopt;
}

Bytes LibraryFile()
{
    // A library that cannot be opened gives an empty vector, which SectionOf turns into no value
    // because not even the ELF header fits.
    std::ifstream in(VANDREL_OCX, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Resources, TheToolboxBitmapIsA16By15SixteenColourBitmap)
{
    auto bitmap = SectionOf(LibraryFile(), vandrel::ocx::ToolboxBitmapSection);
    ASSERT_TRUE(bitmap) << "no toolbox bitmap in the library";
    auto pixels = vandrel::ocx::ToolboxPixels();
    auto expected = vandrel::com::MakeToolboxBitmap(pixels, 16, 15);
    ASSERT_TRUE(expected) << expected.Error();
    EXPECT_EQ(*bitmap, expected.Value());

    // The BMP file header takes 14 bytes and the info header follows it, with the width 4 bytes
    // in, at 18, the height at 22 and the bits per pixel at 28. Four bits make sixteen colours.
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&width, bitmap->data() + 18, 4);
    std::memcpy(&height, bitmap->data() + 22, 4);
    std::memcpy(&bits, bitmap->data() + 28, 2);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 15);
    EXPECT_EQ(bits, 4);
}

TEST(Resources, TheVersionRecordNamesTheLibrary)
{
    auto record = SectionOf(LibraryFile(), vandrel::ocx::VersionSection);
    ASSERT_TRUE(record) << "no version record in the library";
    std::string text(record->begin(), record->end());
    EXPECT_NE(text.find("FileVersion=1.0.0.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ProductName=Vandrel\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OriginalFilename=Vandrel.ocx\n"), std::string::npos) << text;
}

}
