/*
 * Builds VARIANT arguments, well-formed and malformed, from a fuzz input and owns the memory they
 * point to. Make picks a tag first and then a payload that fits it, so that a pointer tag never
 * carries raw input bits as its address; MakeValue mostly gives plain values and falls back to
 * Make. Blocks, slots and strings stay in the store's members, so a VARIANT must not be used after
 * its store is gone. Snapshot copies that memory as bytes, which lets a caller compare it before
 * and after a call.
 */
#include "fuzz/variants.h"

#include <cstring>
#include <span>

namespace vandrel::fuzz {

using namespace vandrel::com;

namespace {

constexpr VARTYPE VT_RECORD = 36;

// Includes tags that are not valid alone in a VARIANT: VT_VARIANT needs VT_BYREF or VT_ARRAY, and
// VT_PTR belongs to type descriptions.
constexpr std::array<VARTYPE, 29> Types {
    VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
    VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, 15, VT_I1, VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT,
    VT_VOID, VT_HRESULT, VT_PTR, VT_USERDEFINED, VT_RECORD
};

// Edges of text conversion: 32767 and 32768 lie on either side of the 16-bit limit, 3.5e38 is too
// big for a float but not for a double, and 1e400 is too big for both.
constexpr std::array<std::u16string_view, 28> Texts {
    u"", u"0", u"1", u"-1", u"1.5", u"  12  ", u"\t-7\t", u"32767", u"32768", u"-32769", u"65535",
    u"4294967295", u"2147483648", u"1e38", u"3.5e38", u"1e400", u"-1e400", u"1e-400", u"0x10", u"nan",
    u"inf", u"true", u"False", u" TRUE ", u".", u"-", u"1e", u"12abc"
};

void Append(std::string& snapshot, const void* data, size_t size)
{
    snapshot.append(static_cast<const char*>(data), size);
}

}

ArgumentStore::~ArgumentStore()
{
    // Frees the pointers recorded at allocation, not those in m_stringSlots, which a callee can
    // overwrite.
    for (BSTR text : m_strings)
        SysFreeString(text);
}

void* ArgumentStore::Block(Bytes& bytes, bool zeroed)
{
    // The address goes into a VARIANT, so m_blocks must not move its elements when it grows. The
    // same holds for the slot containers and m_inner.
    Storage& storage = m_blocks.emplace_back();
    if (!zeroed) {
        for (auto& byte : storage.bytes)
            byte = bytes.Byte();
    }
    return storage.bytes.data();
}

BSTR ArgumentStore::String(Bytes& bytes)
{
    std::u16string text;
    switch (bytes.Byte() % 4) {
    case 0: {
        size_t length = bytes.Byte() % 16;
        // Any UTF-16 units, including embedded nulls and lone surrogates; allocating by length
        // below keeps the nulls.
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(bytes.Word());
        break;
    }
    case 1: {
        std::string ascii = bytes.Text(24);
        text.assign(ascii.begin(), ascii.end());
        break;
    }
    default: text = Texts[bytes.Below(Texts.size())]; break;
    }
    BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    m_strings.push_back(string);
    return string;
}

VARIANT ArgumentStore::Make(Bytes& bytes, int depth)
{
    VARIANT value {};
    switch (bytes.Byte() % 8) {
    case 0:
    case 1:
    case 2:
    case 3: value.vt = Types[bytes.Below(Types.size())]; break;
    case 4:
    case 5: value.vt = Types[bytes.Below(Types.size())] | VT_BYREF; break;
    case 6:
        value.vt = Types[bytes.Below(Types.size())] | VT_ARRAY;
        value.vt |= bytes.Flip() ? VT_BYREF : 0;
        break;
    default: value.vt = bytes.Word(); break;
    }
    // The payload follows the tag's meaning, whatever other bits it has.
    const VARTYPE base = value.vt & VT_TYPEMASK;
    // Drawn for every tag, even where it goes unused, as for VT_I4. Exhausted input gives 0 here,
    // so null is true.
    const bool null = bytes.Below(16) == 0;
    // Tested before VT_BYREF alone, because a by-reference array needs a pointer to an array
    // pointer. Here null clears the inner pointer, while byref still points to a valid slot.
    if (value.vt & VT_ARRAY) {
        if (value.vt & VT_BYREF) {
            void*& slot = m_pointerSlots.emplace_back(null ? nullptr : Block(bytes, true));
            value.byref = &slot;
        } else {
            value.byref = null ? nullptr : Block(bytes, true);
        }
    } else if (value.vt & VT_BYREF) {
        if (null) {
            value.byref = nullptr;
        } else if (base == VT_VARIANT) {
            // The depth limit ends the recursion: at depth 2 the inner value is VT_EMPTY.
            VARIANT inner = depth < 2 ? Make(bytes, depth + 1) : VARIANT {};
            value.pvarVal = &m_inner.emplace_back(inner);
        } else if (base == VT_BSTR) {
            value.pbstrVal = &m_stringSlots.emplace_back(String(bytes));
        } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
            value.ppunkVal = &m_objectSlots.emplace_back(bytes.Flip() ? m_object : nullptr);
        } else {
            value.byref = Block(bytes, false);
        }
    } else if (base == VT_BSTR) {
        value.bstrVal = null ? nullptr : String(bytes);
    } else if (base == VT_UNKNOWN || base == VT_DISPATCH) {
        value.punkVal = null ? nullptr : m_object;
    } else if (base == VT_RECORD) {
        value.brecVal[0] = Block(bytes, true);
        value.brecVal[1] = nullptr;
    } else {
        // Fills all eight bytes whatever the tag's width, so a VT_I2 can have stray bits above its
        // 16 and a VT_BOOL can be neither 0 nor -1.
        value.llVal = static_cast<int64_t>(bytes.Qword());
    }
    return value;
}

VARIANT ArgumentStore::MakeValue(Bytes& bytes)
{
    VARIANT value {};
    switch (bytes.Byte() % 8) {
    case 0: value.vt = VT_I2, value.iVal = static_cast<SHORT>(bytes.Word()); break;
    case 1: value.vt = VT_I4, value.lVal = static_cast<LONG>(bytes.Dword()); break;
    case 2:
    case 3: value.vt = VT_R4, value.fltVal = bytes.Single(); break;
    case 4: value.vt = VT_R8, value.dblVal = bytes.Double(); break;
    case 5: value.vt = VT_BOOL, value.boolVal = bytes.Flip() ? VARIANT_TRUE : static_cast<VARIANT_BOOL>(bytes.Word()); break;
    case 6: value.vt = VT_BSTR, value.bstrVal = String(bytes); break;
    default: return Make(bytes);
    }
    return value;
}

std::string ArgumentStore::Snapshot() const
{
    std::string snapshot;
    for (const auto& block : m_blocks)
        Append(snapshot, block.bytes.data(), block.bytes.size());
    for (const auto& inner : m_inner)
        Append(snapshot, &inner, sizeof inner);
    for (BSTR slot : m_stringSlots)
        Append(snapshot, &slot, sizeof slot);
    for (IUnknown* slot : m_objectSlots)
        Append(snapshot, &slot, sizeof slot);
    for (void* slot : m_pointerSlots)
        Append(snapshot, &slot, sizeof slot);
    // Reads the text itself, so the strings must still be allocated; the slots above add only
    // their pointers.
    for (BSTR text : m_strings) {
        auto view = BstrView(text);
        Append(snapshot, view.data(), view.size() * sizeof(char16_t));
    }
    return snapshot;
}

}
