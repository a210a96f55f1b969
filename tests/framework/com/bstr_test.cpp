// BSTR allocation: the byte-length prefix, the terminating NUL, embedded
// NULs and the limits.

#include "framework/com/runtime.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vandrel::com;

namespace {

// Copies the four bytes that sit directly before the text pointer, so the test sees the stored
// length itself and not what SysStringLen makes of it. The pointer must not be null.
uint32_t PrefixOf(BSTR text)
{
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<const char*>(text) - sizeof prefix, sizeof prefix);
    return prefix;
}

TEST(Bstr, IsPrefixedWithItsByteLengthAndTerminated)
{
    Bstr text = Bstr::Adopt(SysAllocString(u"Vandrel"));
    ASSERT_NE(text.Get(), nullptr);
    // Seven UTF-16 units of two bytes make 14; the terminator at index 7 is in neither length.
    EXPECT_EQ(PrefixOf(text.Get()), 14u);
    EXPECT_EQ(SysStringLen(text.Get()), 7u);
    EXPECT_EQ(SysStringByteLen(text.Get()), 14u);
    EXPECT_EQ(text.Get()[7], u'\0');
    EXPECT_EQ(text.View(), u"Vandrel");
}

TEST(Bstr, KeepsEmbeddedNulsAndZeroFillsWithoutSource)
{
    const OLECHAR units[] = { u'a', u'\0', u'b' };
    Bstr text = Bstr::Adopt(SysAllocStringLen(units, 3));
    EXPECT_EQ(SysStringLen(text.Get()), 3u);
    EXPECT_EQ(text.View(), std::u16string_view(units, 3));

    Bstr zeros = Bstr::Adopt(SysAllocStringLen(nullptr, 4));
    ASSERT_NE(zeros.Get(), nullptr);
    // The explicit 4 matters: a view made from the literal alone would end at its first NUL and be
    // empty.
    EXPECT_EQ(zeros.View(), std::u16string_view(u"\0\0\0\0", 4));

    Bstr empty = Bstr::Adopt(SysAllocString(u""));
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.Get()), 0u);
}

TEST(Bstr, NullIsTheEmptyStringAndOversizeFails)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(BstrView(nullptr), u"");
    // The byte length would not fit the 32-bit prefix.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    // 0x80000000 units of two bytes are 0x100000000 bytes, which wraps to 0 in 32 bits and could
    // pass for a tiny request.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
}

}
