#pragma once

// The library's resources. They sit in ELF sections of their own, named
// ".vandrel.resource.<TYPE>.<id>", so a container or tool reads them from the
// file without loading the library:
//   BITMAP 30000  the toolbox picture, a 16 x 15 BMP file of 4 bits a pixel
//   VERSION 1     the version record, "Key=Value" lines in UTF-8
// The type library is built from data when a client asks for it
// (IDispatch::GetTypeInfo).

#include "framework/com/server.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vandrel::ocx {

inline constexpr int32_t ToolboxBitmapId = 30000;
inline constexpr int ToolboxWidth = 16;
inline constexpr int ToolboxHeight = 15;

inline constexpr std::string_view ToolboxBitmapSection = ".vandrel.resource.BITMAP.30000";
inline constexpr std::string_view VersionSection = ".vandrel.resource.VERSION.1";

// Palette indexes (standard 16 colours), one hex digit a pixel, top row first:
// a framed graph with grid lines and a red response curve with a bump.
inline constexpr std::string_view ToolboxPicture =
    "7777777777777777"
    "7000000000000007"
    "7000080000800007"
    "7000080990800007"
    "7000089009800007"
    "7888898888988887"
    "7000980000890007"
    "7999080000809997"
    "7000080000800007"
    "7000080000800007"
    "7888888888888887"
    "7000080000800007"
    "7000000000000007"
    "7777777777777777"
    "7777777777777777";
static_assert(ToolboxPicture.size() == ToolboxWidth * ToolboxHeight);

constexpr std::array<uint8_t, ToolboxWidth * ToolboxHeight> ToolboxPixels()
{
    std::array<uint8_t, ToolboxWidth * ToolboxHeight> pixels {};
    for (size_t i = 0; i < pixels.size(); ++i) {
        char c = ToolboxPicture[i];
        pixels[i] = static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return pixels;
}

// The version record's fields, as the registration data carries them too.
vandrel::com::VersionRecord VersionRecordOfLibrary();

}
