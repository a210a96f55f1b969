// VARIANT ownership (clear, copy, copy through references) and the
// coercions of VariantChangeType.

#include "framework/com/runtime.h"
#include "test_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vandrel::com;
using vandrel::com::testing::Counted;
using vandrel::com::testing::ReferenceCount;

namespace {

// A string is duplicated so that each VARIANT can free its own, while an object is shared by
// adding a reference. The counts go 1 for object, 2 with holder, 3 with second, 2 once second is
// overwritten by the text, and 1 when both are destroyed.
TEST(Variant, CopyDuplicatesStringsAndAddsReferences)
{
    Variant text = Variant::String(u"grid");
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(BstrView(copy.bstrVal), u"grid");

    auto object = MakeObject<Counted>();
    {
        Variant holder;
        // Setting the fields directly takes no reference, so AddRef supplies the one that holder
        // gives up when it is destroyed.
        holder.vt = VT_UNKNOWN;
        holder.punkVal = object.Get();
        object->AddRef();
        Variant second;
        ASSERT_EQ(VariantCopy(&second, &holder), S_OK);
        EXPECT_EQ(ReferenceCount(object.Get()), 3u);
        // Copying over a value releases what it held.
        ASSERT_EQ(VariantCopy(&second, &text), S_OK);
        EXPECT_EQ(ReferenceCount(object.Get()), 2u);
    }
    EXPECT_EQ(ReferenceCount(object.Get()), 1u);
}

// VariantCopyInd yields a value that no longer depends on the variable referred to, whereas
// VariantCopy would copy the reference itself.
TEST(Variant, CopyIndFollowsReferences)
{
    SHORT number = 42;
    VARIANT reference = IntegerReference(number);
    Variant value;
    ASSERT_EQ(VariantCopyInd(&value, &reference), S_OK);
    EXPECT_EQ(value.vt, VT_I2);
    EXPECT_EQ(value.iVal, 42);

    // A reference to a VARIANT holding a string copies the string.
    Variant inner = Variant::String(u"dB");
    // A plain VARIANT is enough here: a reference owns nothing, and the string stays the property
    // of inner.
    VARIANT toVariant {};
    toVariant.vt = VT_VARIANT | VT_BYREF;
    toVariant.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&value, &toVariant), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_NE(value.bstrVal, inner.bstrVal);
    EXPECT_EQ(BstrView(value.bstrVal), u"dB");

    // In place: the reference becomes the value.
    float storage = 1.5f;
    // Source and destination are the same VARIANT, so the pointer must be read before the value
    // overwrites it in the shared union.
    VARIANT inPlace = SingleReference(storage);
    ASSERT_EQ(VariantCopyInd(&inPlace, &inPlace), S_OK);
    EXPECT_EQ(inPlace.vt, VT_R4);
    EXPECT_EQ(inPlace.fltVal, 1.5f);

    // Zero initialisation leaves the data pointer null, so the type promises a SHORT that is not
    // there. The call reports this instead of reading through it.
    VARIANT dangling {};
    dangling.vt = VT_I2 | VT_BYREF;
    EXPECT_EQ(VariantCopyInd(&value, &dangling), E_INVALIDARG);
}

TEST(Variant, RejectsTypesItDoesNotKnow)
{
    // Kept as a plain VARIANT, because a Variant would try to clear the unknown type again on
    // destruction.
    VARIANT unknown {};
    unknown.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&unknown), DISP_E_BADVARTYPE);
    Variant copy;
    EXPECT_EQ(VariantCopy(&copy, &unknown), DISP_E_BADVARTYPE);
    // An array is refused even though its element type, VT_I4, is one the functions handle.
    unknown.vt = VT_I4 | VT_ARRAY;
    EXPECT_EQ(VariantClear(&unknown), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

// One row of the coercion table. The source is a function, so each row builds its value only when
// it runs. Rows that expect a failure leave number and text at their defaults, as neither is
// looked at then.
struct Coercion {
    const char* name;
    std::function<Variant()> source;
    VARTYPE target;
    HRESULT status;
    double number = 0;         // the expected value of a numeric or boolean result
    std::u16string text = {};  // of a string result
};

Variant Text(std::u16string_view text) { return Variant::String(text); }

// Builds values that have no factory of their own. The type is set first, then assign fills the
// matching union member; the result clears itself like any Variant, so assign must not store a
// pointer it does not own.
Variant Typed(VARTYPE type, auto assign)
{
    Variant v;
    v.vt = type;
    assign(v);
    return v;
}

// Reads the union member that the type tag names and widens it to double, which holds each of
// these types exactly. Any other type gives NaN, which equals nothing, so a comparison with it
// fails.
double NumberOf(const VARIANT& value)
{
    switch (value.vt) {
    case VT_I2: return value.iVal;
    case VT_I4: return value.lVal;
    case VT_UI4: return value.ulVal;
    case VT_UI1: return value.bVal;
    case VT_R4: return value.fltVal;
    case VT_R8: return value.dblVal;
    // VARIANT_TRUE is -1, so a true result compares equal to -1, not 1.
    case VT_BOOL: return value.boolVal;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

TEST(VariantChangeType, CoercesBetweenNumbersBooleansAndText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Static, so that a lambda can name it without a capture and the pointer stored in the VARIANT
    // stays valid after the lambda returns.
    static SHORT referenced = -7;
    // Halves round to the even neighbour before the range is checked: 32767.5 becomes 32768 and
    // overflows I2, while -32768.5 becomes -32768 and fits. 16777217 is 2^24 + 1, which a float
    // cannot hold, so it lands on 16777216. In the long texts the digits and the exponent count
    // together: 400 zeros, a 1 and e+5 make 1e-396, below the smallest double and so zero, yet ten
    // zeros, a 1 and e+400 make 1e389, which overflows.
    const Coercion cases[] = {
        { "I2 widens to I4", [] { return Variant::Integer(-5); }, VT_I4, S_OK, -5 },
        { "I4 in range narrows to I2", [] { return Variant::Long(32767); }, VT_I2, S_OK, 32767 },
        { "I4 above the I2 range", [] { return Variant::Long(32768); }, VT_I2, DISP_E_OVERFLOW },
        { "I4 below the I2 range", [] { return Variant::Long(-32769); }, VT_I2, DISP_E_OVERFLOW },
        { "negative I4 to UI4", [] { return Variant::Long(-1); }, VT_UI4, DISP_E_OVERFLOW },
        { "large R8 to UI4", [] { return Variant::Double(4294967295.0); }, VT_UI4, S_OK, 4294967295.0 },
        { "R8 0.5 rounds to even 0", [] { return Variant::Double(0.5); }, VT_I2, S_OK, 0 },
        { "R8 1.5 rounds to even 2", [] { return Variant::Double(1.5); }, VT_I2, S_OK, 2 },
        { "R8 2.5 rounds to even 2", [] { return Variant::Double(2.5); }, VT_I2, S_OK, 2 },
        { "R8 -2.5 rounds to even -2", [] { return Variant::Double(-2.5); }, VT_I2, S_OK, -2 },
        { "R8 2.5000001 rounds up", [] { return Variant::Double(2.5000001); }, VT_I2, S_OK, 3 },
        { "R4 1234.5 rounds to 1234", [] { return Variant::Single(1234.5f); }, VT_I2, S_OK, 1234 },
        { "R4 1235.5 rounds to 1236", [] { return Variant::Single(1235.5f); }, VT_I2, S_OK, 1236 },
        { "R8 32767.5 rounds out of I2", [] { return Variant::Double(32767.5); }, VT_I2, DISP_E_OVERFLOW },
        { "R8 -32768.5 rounds into I2", [] { return Variant::Double(-32768.5); }, VT_I2, S_OK, -32768 },
        { "R8 2147483647.5 rounds out of I4", [] { return Variant::Double(2147483647.5); }, VT_I4, DISP_E_OVERFLOW },
        { "NaN to I2", [nan] { return Variant::Double(nan); }, VT_I2, DISP_E_OVERFLOW },
        { "R4 NaN to I4", [] { return Variant::Single(std::nanf("")); }, VT_I4, DISP_E_OVERFLOW },
        { "infinity to I4", [infinity] { return Variant::Double(infinity); }, VT_I4, DISP_E_OVERFLOW },
        { "R8 beyond the float range", [] { return Variant::Double(1e39); }, VT_R4, DISP_E_OVERFLOW },
        { "R8 at the float maximum", [] { return Variant::Double(3.4028234663852886e38); }, VT_R4, S_OK, 3.4028234663852886e38 },
        { "R8 infinity stays infinite", [infinity] { return Variant::Double(infinity); }, VT_R4, S_OK, infinity },
        { "I4 to R4 rounds to nearest", [] { return Variant::Long(16777217); }, VT_R4, S_OK, 16777216 },
        { "text with spaces to I2", [] { return Text(u"  12 "); }, VT_I2, S_OK, 12 },
        { "text with exponent to I4", [] { return Text(u"1.5e1"); }, VT_I4, S_OK, 15 },
        { "text 2.5 rounds to even", [] { return Text(u"2.5"); }, VT_I2, S_OK, 2 },
        { "text .5 to R8", [] { return Text(u"-.5"); }, VT_R8, S_OK, -0.5 },
        { "text beyond I2", [] { return Text(u"40000"); }, VT_I2, DISP_E_OVERFLOW },
        { "text beyond R8", [] { return Text(u"1e400"); }, VT_R8, DISP_E_OVERFLOW },
        { "more digits than R8 holds round", [] { return Text(u"0.0001" + std::u16string(400, u'9')); }, VT_R8, S_OK, 0.0002 },
        { "text below R8 is zero", [] { return Text(u"-1e-400"); }, VT_R8, S_OK, 0 },
        { "long text below R8 is zero", [] { return Text(u"0." + std::u16string(400, u'0') + u"1e+5"); }, VT_I4, S_OK, 0 },
        { "long text beyond R8", [] { return Text(u"0." + std::u16string(10, u'0') + u"1e+400"); }, VT_R8, DISP_E_OVERFLOW },
        { "words to I2", [] { return Text(u"abc"); }, VT_I2, DISP_E_TYPEMISMATCH },
        { "trailing garbage", [] { return Text(u"12abc"); }, VT_I4, DISP_E_TYPEMISMATCH },
        { "empty text", [] { return Text(u""); }, VT_I2, DISP_E_TYPEMISMATCH },
        { "a sign alone", [] { return Text(u"-"); }, VT_R8, DISP_E_TYPEMISMATCH },
        { "nan as text", [] { return Text(u"nan"); }, VT_R8, DISP_E_TYPEMISMATCH },
        { "non-ASCII digits", [] { return Text(u"\uFF11"); }, VT_I2, DISP_E_TYPEMISMATCH },
        { "True as text", [] { return Text(u" True "); }, VT_BOOL, S_OK, VARIANT_TRUE },
        { "false as text", [] { return Text(u"false"); }, VT_BOOL, S_OK, VARIANT_FALSE },
        { "number text to BOOL", [] { return Text(u"2"); }, VT_BOOL, S_OK, VARIANT_TRUE },
        { "True is not a number", [] { return Text(u"True"); }, VT_I2, DISP_E_TYPEMISMATCH },
        { "nonzero to BOOL", [] { return Variant::Single(0.25f); }, VT_BOOL, S_OK, VARIANT_TRUE },
        { "zero to BOOL", [] { return Variant::Integer(0); }, VT_BOOL, S_OK, VARIANT_FALSE },
        { "BOOL true to I2", [] { return Variant::Boolean(true); }, VT_I2, S_OK, -1 },
        { "BOOL true to UI1", [] { return Variant::Boolean(true); }, VT_UI1, DISP_E_OVERFLOW },
        { "EMPTY to I2", [] { return Variant(); }, VT_I2, S_OK, 0 },
        { "I2 reference to R4", [] { return Typed(VT_I2 | VT_BYREF, [](VARIANT& v) { v.piVal = &referenced; }); }, VT_R4, S_OK, -7 },
        { "I2 to text", [] { return Variant::Integer(-42); }, VT_BSTR, S_OK, 0, u"-42" },
        { "R4 to text with 7 digits", [] { return Variant::Single(0.1f); }, VT_BSTR, S_OK, 0, u"0.1" },
        { "R4 1234.5 to text", [] { return Variant::Single(1234.5f); }, VT_BSTR, S_OK, 0, u"1234.5" },
        { "R8 to text with 15 digits", [] { return Variant::Double(0.1 + 0.2); }, VT_BSTR, S_OK, 0, u"0.3" },
        { "large R8 to text", [] { return Variant::Double(1e20); }, VT_BSTR, S_OK, 0, u"1E+20" },
        { "BOOL to text", [] { return Variant::Boolean(false); }, VT_BSTR, S_OK, 0, u"False" },
        { "EMPTY to text", [] { return Variant(); }, VT_BSTR, S_OK, 0, u"" },
        { "NULL to I2", [] { return Typed(VT_NULL, [](VARIANT&) {}); }, VT_I2, DISP_E_TYPEMISMATCH },
        { "ERROR to I4", [] { return Typed(VT_ERROR, [](VARIANT& v) { v.scode = 5; }); }, VT_I4, DISP_E_TYPEMISMATCH },
        { "null object to I4", [] { return Typed(VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }); }, VT_I4, DISP_E_TYPEMISMATCH },
        { "currency target", [] { return Variant::Integer(1); }, VT_CY, DISP_E_TYPEMISMATCH },
        { "reference target", [] { return Variant::Integer(1); }, VT_I2 | VT_BYREF, DISP_E_BADVARTYPE },
        { "unknown target", [] { return Variant::Integer(1); }, 15, DISP_E_BADVARTYPE },
    };
    // The trace names the row in any failure. An ASSERT leaves the whole test, so the rows after a
    // failing one do not run.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Variant source = row.source();
        // The destination starts with a recognisable value, so that a failed coercion can be shown
        // to have left it alone.
        Variant result = Variant::Integer(99);
        HRESULT status = VariantChangeType(&result, &source, 0, row.target);
        ASSERT_EQ(status, row.status);
        if (FAILED(status)) {
            // A failed coercion leaves the destination as it was.
            EXPECT_EQ(result.vt, VT_I2);
            EXPECT_EQ(result.iVal, 99);
        } else if (row.target == VT_BSTR) {
            // Fatal, because bstrVal may only be read as a string once the type says it is one.
            ASSERT_EQ(result.vt, VT_BSTR);
            EXPECT_EQ(BstrView(result.bstrVal), row.text);
        } else {
            ASSERT_EQ(result.vt, row.target);
            // Exact comparison is intended: the expected numbers are the correctly rounded
            // results, and a tolerance would hide a wrong rounding.
            EXPECT_EQ(NumberOf(result), row.number);
        }
    }
}

TEST(VariantChangeType, ConvertsInPlaceAndKeepsNaNAsFloat)
{
    // With one VARIANT as source and destination, the text has to be parsed before its string is
    // freed and replaced by the number.
    Variant value = Variant::String(u"5");
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_I2), S_OK);
    EXPECT_EQ(value.vt, VT_I2);
    EXPECT_EQ(value.iVal, 5);

    // NaN overflows when the target is an integer, as the table shows, but a float can represent
    // it, so the coercion succeeds. The check uses isnan because NaN does not compare equal to
    // itself.
    Variant nan = Variant::Double(std::numeric_limits<double>::quiet_NaN());
    Variant single;
    ASSERT_EQ(VariantChangeType(&single, &nan, 0, VT_R4), S_OK);
    EXPECT_TRUE(std::isnan(single.fltVal));

    EXPECT_EQ(VariantChangeType(nullptr, &value, 0, VT_I4), E_INVALIDARG);
}

}
