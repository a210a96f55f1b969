/*
 * Turns the text form of a GUID into its 16-byte value and back, and compares such values field by
 * field. ParseGuid does the reading, at run time or compile time; MakeGuid wraps it for literals,
 * and the constants at the end are built through that. FormatGuid goes the other way: its text
 * parses back to the same value, though lower-case input returns in upper case.
 */
#pragma once

// Globally unique identifiers of classes, interfaces and type libraries, in
// the standard 16-byte layout, with the registry text form
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and the identifiers of the
// standard interfaces this framework implements or calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel::com {

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    // Kept as single bytes in the order of the text, so unlike the three integers before it this
    // part does not depend on the machine's byte order.
    uint8_t Data4[8];

    friend constexpr bool operator==(const GUID& a, const GUID& b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (size_t i = 0; i < 8; ++i) {
            if (a.Data4[i] != b.Data4[i])
                return false;
        }
        return true;
    }
};

// Modules exchange GUIDs as raw memory, so padding or a reordered field would break every
// identifier passed between them; these checks stop the build instead.
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;

namespace detail {
constexpr int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

// Parses the braced text form; the braces are required, hex digits may be of
// either case. Anything else gives no value.
constexpr std::optional<GUID> ParseGuid(std::string_view text)
{
    // 38 is 32 hex digits, 4 hyphens and 2 braces. The fixed length also keeps every index in the
    // loop below within the text.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    uint8_t bytes[16] = {};
    size_t byte = 0;
    // The loop advances itself: by one over a hyphen, by two over a byte. Between the hyphens lie
    // 8, 4, 4, 4 and 12 digits, all even, so a pair never straddles a hyphen and exactly 16 bytes
    // are filled.
    for (size_t i = 1; i < 37;) {
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = detail::HexDigit(text[i]);
        int low = detail::HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    GUID guid {};
    // The text writes the integers with the highest digits first, so the bytes are joined by
    // shifting and not copied: "37D84F60" gives 0x37, 0xD8, 0x4F, 0x60 and then 0x37D84F60 on any
    // byte order.
    guid.Data1 = (uint32_t { bytes[0] } << 24) | (uint32_t { bytes[1] } << 16) | (uint32_t { bytes[2] } << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (size_t i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

// A GUID from literal text, checked at compile time.
consteval GUID MakeGuid(std::string_view text)
{
    auto guid = ParseGuid(text);
    // A throw reached during constant evaluation is a compile error, so this never runs in the
    // program.
    if (!guid)
        throw "malformed GUID literal";
    return *guid;
}

// The braced text form with upper-case hex digits.
inline std::string FormatGuid(const GUID& guid)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "{";
    // Writes exactly count digits, highest first, keeping leading zeros: 0x10C with count 4 is
    // shifted by 12, 8, 4 and 0 and gives "010C". ParseGuid needs that fixed width.
    auto put = [&](uint64_t value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            text += digits[(value >> shift) & 0xF];
    };
    put(guid.Data1, 8);
    text += '-';
    put(guid.Data2, 4);
    text += '-';
    put(guid.Data3, 4);
    text += '-';
    // The first two bytes of Data4 form the fourth group of the text, and the other six the last.
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text += '-';
    for (size_t i = 2; i < 8; ++i)
        put(guid.Data4[i], 2);
    text += '}';
    return text;
}

inline constexpr IID IID_NULL = {};
// A wrong length, hyphen or digit in one of these literals stops the build, but a well-formed
// wrong value does not; it would show only as an interface that is not found.
inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPersist = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeInfo = MakeGuid("{00020401-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeLib = MakeGuid("{00020402-0000-0000-C000-000000000046}");
inline constexpr IID IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnectionPoints = MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IEnumConnections = MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IPropertyNotifySink = MakeGuid("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
inline constexpr IID IID_IPersistPropertyBag = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IPropertyBag = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
inline constexpr IID IID_IErrorLog = MakeGuid("{3127CA40-446E-11CE-8135-00AA004BB851}");

// The standard automation type library, from which type libraries import
// OLE_COLOR, and that alias's own identifier.
inline constexpr GUID LIBID_stdole = MakeGuid("{00020430-0000-0000-C000-000000000046}");
inline constexpr GUID GUID_OLE_COLOR = MakeGuid("{66504301-BE0F-101A-8BBB-00AA00300CAB}");

}
