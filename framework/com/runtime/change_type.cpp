// VariantChangeType: the coercions between the automation number types,
// booleans and text that property calls need.

#include "framework/com/interfaces.h"
#include "framework/com/runtime.h"
#include "framework/com/runtime/variant_types.h"
#include "framework/decimal_text.h"
#include "framework/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vandrel::com {

using vandrel::framework::EqualIgnoringAsciiCase;

namespace {

// A source value on its way to the target type: integers stay exact.
struct Number {
    // Selects which of the two fields below holds the value; ToInteger, AsDouble and FormatNumber
    // branch on it.
    bool isInteger = true;
    int64_t integer = 0;
    double real = 0;
    VARTYPE origin = VT_EMPTY;  // which type it came from, for formatting
};

// The targets that go through ToInteger. IntegerRange and the switch in ToInteger must cover the
// same set, because their default branches treat whatever is left as an unsigned 32-bit type.
bool IsIntegerType(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Inclusive bounds of an integer target, held in 64 bits so that UINT32_MAX and negative limits
// compare without wrapping. The default serves VT_UI4 and VT_UINT, so call it only for types
// IsIntegerType accepts.
void IntegerRange(VARTYPE type, int64_t& low, int64_t& high)
{
    switch (type) {
    case VT_I1: low = INT8_MIN, high = INT8_MAX; break;
    case VT_UI1: low = 0, high = UINT8_MAX; break;
    case VT_I2: low = INT16_MIN, high = INT16_MAX; break;
    case VT_UI2: low = 0, high = UINT16_MAX; break;
    case VT_I4:
    case VT_INT: low = INT32_MIN, high = INT32_MAX; break;
    default: low = 0, high = UINT32_MAX; break;
    }
}

// Works from the floor, so the fraction is never negative, and a tie moves up only from an odd
// floor. 2.5 has floor 2 and stays 2; 3.5 has floor 3 and becomes 4; -2.5 has floor -3 and becomes
// -2. NaN comes out as NaN, which ToInteger relies on.
double RoundHalfToEven(double value)
{
    double floor = std::floor(value);
    double fraction = value - floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        floor += 1.0;
    return floor;
}

// Only blanks and tabs are trimmed; a line break around a number makes ParseNumber answer
// DISP_E_TYPEMISMATCH.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Whether well-formed decimal text that does not fit a double is below its
// range rather than above: the power of ten of its first significant digit.
bool IsBelowRange(std::string_view ascii)
{
    if (!ascii.empty() && ascii.front() == '-')
        ascii.remove_prefix(1);
    size_t e = ascii.find('e');
    int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = ascii.substr(e + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // The cap keeps an exponent with very many digits from overflowing the 64-bit integer; the
        // sign is applied afterwards.
        for (char c : digits)
            exponent = std::min<int64_t>(exponent * 10 + (c - '0'), 1000000000);
        if (negative)
            exponent = -exponent;
        ascii = ascii.substr(0, e);
    }
    // Without a point, the mantissa counts as ending in one, so the position is its length.
    size_t point = std::min(ascii.find('.'), ascii.size());
    size_t first = ascii.find_first_not_of("0.");
    // Nothing but zeros: the value is zero whatever the exponent, so it counts as below.
    if (first == std::string_view::npos)
        return true;
    // Digits before the point from the first significant one, or minus the zeros between point and
    // digit. "1e400" gives 1 + 400 = 401, above the range; "0.001e-400" gives -2 - 400 = -402,
    // below it.
    int64_t magnitude = first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point - 1);
    return magnitude + exponent <= 0;
}

// Decimal text: a sign, digits with at most one point, an exponent. Text
// too small for a double is 0, too large an overflow.
HRESULT ParseNumber(std::u16string_view text, Number& number)
{
    text = Trim(text);
    std::string ascii;
    size_t i = 0;
    // Copies a run of digits to `ascii`, advances `i` past it and returns its length, so that
    // callers can tell a missing part from a present one.
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ascii += static_cast<char>(text[i++]);
        return i - start;
    };
    // A leading plus is accepted but not copied, since IsBelowRange strips only a minus from the
    // mantissa.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            ascii += '-';
        ++i;
    }
    size_t mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ascii += '.';
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "", "-" and "." are
    // refused.
    if (mantissa == 0)
        return DISP_E_TYPEMISMATCH;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ascii += static_cast<char>(text[i++]);
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (digits() == 0)
            return DISP_E_TYPEMISMATCH;
    }
    // Anything left over makes the whole text invalid, as in "12abc" or "1 2"; no leading part is
    // taken as the number.
    if (i != text.size())
        return DISP_E_TYPEMISMATCH;
    double value = 0;
    auto [length, error] = framework::ReadDecimal(ascii, value);
    if (error == std::errc::result_out_of_range) {
        if (!IsBelowRange(ascii))
            return DISP_E_OVERFLOW;
        // Underflow keeps the sign as a negative zero. `ascii` cannot be empty here because a
        // mantissa digit was required above.
        value = ascii.front() == '-' ? -0.0 : 0.0;
    } else if (error != std::errc() || length != ascii.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    // Text becomes a real even when it looks whole, so an integer target rounds it like any
    // double: "2.5" becomes 2. The origin replaces the VT_BSTR that ToNumber set.
    number.isInteger = false;
    number.real = value;
    number.origin = VT_R8;
    return S_OK;
}

// Brings each numeric source to one Number, so a target needs no case per source type. Empty
// counts as 0, and a boolean gives its stored value, which is -1 for VARIANT_TRUE. Interface
// pointers and other types are a mismatch.
HRESULT ToNumber(const VARIANT& value, Number& number)
{
    number.origin = value.vt;
    switch (value.vt) {
    case VT_EMPTY: number.integer = 0; return S_OK;
    case VT_I1: number.integer = value.cVal; return S_OK;
    case VT_UI1: number.integer = value.bVal; return S_OK;
    case VT_I2: number.integer = value.iVal; return S_OK;
    case VT_UI2: number.integer = value.uiVal; return S_OK;
    case VT_BOOL: number.integer = value.boolVal; return S_OK;
    case VT_I4: number.integer = value.lVal; return S_OK;
    case VT_UI4: number.integer = value.ulVal; return S_OK;
    case VT_INT: number.integer = value.intVal; return S_OK;
    case VT_UINT: number.integer = value.uintVal; return S_OK;
    case VT_R4: number.isInteger = false, number.real = value.fltVal; return S_OK;
    case VT_R8: number.isInteger = false, number.real = value.dblVal; return S_OK;
    case VT_BSTR: return ParseNumber(BstrView(value.bstrVal), number);
    default: return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(const Number& number, VARTYPE type, VARIANT& result)
{
    int64_t low, high;
    IntegerRange(type, low, high);
    int64_t integer;
    if (number.isInteger) {
        integer = number.integer;
    } else {
        // NaN fails both comparisons and so is an overflow too.
        double rounded = RoundHalfToEven(number.real);
        // Checked after rounding and before the cast, since casting a double outside the int64_t
        // range is undefined. The bounds have at most 32 bits, so they are exact as doubles. For
        // VT_I1, 127.4 rounds to 127 and fits, while 127.5 rounds to 128 and overflows.
        if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high)))
            return DISP_E_OVERFLOW;
        integer = static_cast<int64_t>(rounded);
    }
    // Needed for sources that were integers all along, such as 300 to VT_UI1; after it the
    // narrowing casts below keep the value.
    if (integer < low || integer > high)
        return DISP_E_OVERFLOW;
    result.vt = type;
    switch (type) {
    case VT_I1: result.cVal = static_cast<char>(integer); break;
    case VT_UI1: result.bVal = static_cast<BYTE>(integer); break;
    case VT_I2: result.iVal = static_cast<SHORT>(integer); break;
    case VT_UI2: result.uiVal = static_cast<USHORT>(integer); break;
    case VT_I4: result.lVal = static_cast<LONG>(integer); break;
    case VT_INT: result.intVal = static_cast<INT>(integer); break;
    case VT_UI4: result.ulVal = static_cast<ULONG>(integer); break;
    default: result.uintVal = static_cast<UINT>(integer); break;
    }
    return S_OK;
}

double AsDouble(const Number& number)
{
    return number.isInteger ? static_cast<double>(number.integer) : number.real;
}

HRESULT ToSingle(const Number& number, VARIANT& result)
{
    double value = AsDouble(number);
    // Finite doubles from here on round to infinity as a float.
    constexpr double overflow = 0x1.ffffffp127;
    // The limit lies halfway between the largest float and the next power of two, and that tie
    // rounds up to infinity. Values just under it still round to the largest float. Infinities and
    // NaN are not finite, so they pass through unchanged.
    if (std::isfinite(value) && !(std::fabs(value) < overflow))
        return DISP_E_OVERFLOW;
    result.vt = VT_R4;
    result.fltVal = static_cast<float>(value);
    return S_OK;
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Numbers as the platform shows them: integers in full, floats with 7 and
// doubles with 15 significant digits, an upper-case exponent.
std::u16string FormatNumber(const Number& number)
{
    // Ample for an int64_t, which takes at most 20 characters with its sign, so the result of
    // to_chars needs no error check.
    std::array<char, 64> buffer;
    if (number.isInteger) {
        auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number.integer).ptr;
        return Widen(std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data())));
    }
    double value = number.real;
    if (std::isnan(value))
        return u"NaN";
    if (std::isinf(value))
        return value > 0 ? u"Infinity" : u"-Infinity";
    // Also true for negative zero, which is therefore shown without its sign.
    if (value == 0)
        return u"0";
    // A VT_R4 source was widened to double exactly, so casting back restores the original float
    // before it is formatted.
    std::string text = number.origin == VT_R4 ? framework::GeneralDecimal(static_cast<float>(value), 7)
                                              : framework::GeneralDecimal(value, 15);
    for (char& c : text) {
        if (c == 'e')
            c = 'E';
    }
    return Widen(text);
}

// Booleans become words and empty becomes a zero-length string; the rest goes through ToNumber, so
// an interface pointer is a mismatch. The result is touched only once the string is allocated, and
// then owns it.
HRESULT ToText(const VARIANT& value, VARIANT& result)
{
    std::u16string text;
    if (value.vt == VT_BOOL) {
        text = value.boolVal ? u"True" : u"False";
    } else if (value.vt != VT_EMPTY) {
        Number number;
        HRESULT status = ToNumber(value, number);
        if (FAILED(status))
            return status;
        text = FormatNumber(number);
    }
    BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!string)
        return E_OUTOFMEMORY;
    result.vt = VT_BSTR;
    result.bstrVal = string;
    return S_OK;
}

// Accepts the words true and false in either case with blanks around them, then falls back to the
// number. Other text must therefore be numeric: "0.0" is false, "0.4" is true because nothing is
// rounded, and "yes" is a mismatch. NaN compares unequal to zero and so gives true.
HRESULT ToBoolean(const VARIANT& value, VARIANT& result)
{
    if (value.vt == VT_BSTR) {
        std::u16string_view text = Trim(BstrView(value.bstrVal));
        if (EqualIgnoringAsciiCase(text, u"true") || EqualIgnoringAsciiCase(text, u"false")) {
            result.vt = VT_BOOL;
            result.boolVal = EqualIgnoringAsciiCase(text, u"true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }
    Number number;
    HRESULT status = ToNumber(value, number);
    if (FAILED(status))
        return status;
    result.vt = VT_BOOL;
    result.boolVal = AsDouble(number) != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ToInterface(const VARIANT& value, VARTYPE type, VARIANT& result)
{
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
    IUnknown* object = value.punkVal;
    result.vt = type;
    result.punkVal = nullptr;
    // A null pointer converts to a null pointer of the other type, since there is no object to
    // ask.
    if (!object)
        return S_OK;
    void* answer = nullptr;
    // A successful QueryInterface adds a reference, which the result takes over; the reference
    // held by the source value is released separately by VariantChangeType. Whatever the failure
    // code, the caller sees a type mismatch.
    if (FAILED(object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &answer)))
        return DISP_E_TYPEMISMATCH;
    if (type == VT_DISPATCH)
        result.pdispVal = static_cast<IDispatch*>(answer);
    else
        result.punkVal = static_cast<IUnknown*>(answer);
    return S_OK;
}

// Converts an owned, dereferenced value; `result` is written only on success.
HRESULT ConvertValue(const VARIANT& value, VARTYPE type, VARIANT& result)
{
    VariantInit(&result);
    // Any source converts to VT_EMPTY; its content is simply dropped.
    if (type == VT_EMPTY)
        return S_OK;
    if (IsIntegerType(type) || type == VT_R4 || type == VT_R8) {
        Number number;
        HRESULT status = ToNumber(value, number);
        if (FAILED(status))
            return status;
        if (type == VT_R4)
            return ToSingle(number, result);
        if (type == VT_R8) {
            result.vt = VT_R8;
            result.dblVal = AsDouble(number);
            return S_OK;
        }
        return ToInteger(number, type, result);
    }
    switch (type) {
    case VT_BOOL: return ToBoolean(value, result);
    case VT_BSTR: return ToText(value, result);
    case VT_UNKNOWN:
    case VT_DISPATCH: return ToInterface(value, type, result);
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Stops exceptions here and turns them into status codes. The string building in parsing and
// formatting can throw, and an exception leaving the noexcept entry points would terminate the
// process.
HRESULT Convert(const VARIANT& value, VARTYPE type, VARIANT& result) noexcept
{
    try {
        return ConvertValue(value, type, result);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}

extern "C" {

HRESULT VariantChangeTypeEx(VARIANT* destination, const VARIANT* source, LCID, USHORT flags, VARTYPE type) noexcept
{
    return VariantChangeType(destination, source, flags, type);
}

// Works on a private copy and clears the destination last, which is what lets source and
// destination be the same VARIANT and leaves the destination intact when a conversion fails. The
// flags are ignored.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT, VARTYPE type) noexcept
{
    if (!destination || !source)
        return E_INVALIDARG;
    // Bits outside VT_TYPEMASK, such as those for arrays or references, are refused: a target is
    // one plain type.
    if ((type & ~VT_TYPEMASK) || !IsValidBaseType(type) || type == VT_VARIANT)
        return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT status = VariantCopyInd(&value, source);
    if (FAILED(status))
        return status;
    VARIANT result;
    // With the type already right, ownership moves to `result` by plain assignment, so `value`
    // must not be cleared on this path. The other branch builds a separate result and has to clear
    // it.
    if (value.vt == type) {
        result = value;
    } else {
        status = Convert(value, type, result);
        VariantClear(&value);
        if (FAILED(status))
            return status;
    }
    // Releases what the destination owned before it is overwritten. If that fails, the converted
    // value has no owner yet and is freed here; otherwise the assignment hands it over without
    // another copy.
    status = VariantClear(destination);
    if (FAILED(status)) {
        VariantClear(&result);
        return status;
    }
    *destination = result;
    return S_OK;
}
}

}
