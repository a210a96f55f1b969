#pragma once

// Numbers as decimal text, the same on every standard library: the shortest
// text that reads back as the value (std::to_chars without a format) and
// the text of printf's %.*g (std::to_chars with general and a precision).
// Where the library has floating-point std::to_chars that is used; where it
// has not (the libc++ of Emscripten 3.1.6), a search over printf's correctly
// rounded digits gives the same text. Both are tested against each other.
//
// The portable path assumes the "C" locale, as the programs that take it
// (the WebAssembly module) always run in it.

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::framework {

namespace detail {

// Reads back as T (double or float), parsed once at T's own precision.
template<typename T>
T ReadAs(const char* text)
{
    if constexpr (sizeof(T) == sizeof(float))
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

// The digits of a decimal in scientific form: value = 0.digits x 10^(exponent + 1),
// that is d.ddd x 10^exponent.
struct Decimal {
    std::string digits;  // no leading zero, at least one digit
    int exponent = 0;
};

// printf's correctly rounded `count` significant digits of a finite value > 0.
inline Decimal RoundedDigits(double value, int count)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", count - 1, value);
    Decimal decimal;
    const char* p = text;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            decimal.digits += *p;
    }
    decimal.exponent = std::atoi(p + 1);
    return decimal;
}

// The decimal one unit of its last digit up (+1) or down (-1).
inline Decimal Step(Decimal decimal, int direction)
{
    std::string& d = decimal.digits;
    if (direction > 0) {
        size_t i = d.size();
        while (i > 0 && d[i - 1] == '9')
            d[--i] = '0';
        if (i == 0) {
            // 99..9 + 1: one digit more in front, and the count stays.
            d.insert(d.begin(), '1');
            d.pop_back();
            ++decimal.exponent;
        } else {
            ++d[i - 1];
        }
    } else {
        size_t i = d.size();
        while (i > 0 && d[i - 1] == '0')
            d[--i] = '9';
        --d[i - 1];  // the leading digit is never 0, so i > 0 here
        if (d.front() == '0') {
            // 10..0 - 1: the leading digit went; keep the count with a 9.
            d.erase(d.begin());
            d.push_back('9');
            --decimal.exponent;
        }
    }
    return decimal;
}

inline std::string Scientific(const Decimal& decimal)
{
    std::string text = decimal.digits.substr(0, 1);
    if (decimal.digits.size() > 1)
        text += "." + decimal.digits.substr(1);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%c%02d", decimal.exponent < 0 ? '-' : '+', std::abs(decimal.exponent));
    return text + exponent;
}

// `value` is the number the digits stand for: where fixed notation needs
// more digits than the shortest has, the library writes the value's own
// exact digits (of the same length), not zeros.
inline std::string Fixed(const Decimal& decimal, double value)
{
    const std::string& d = decimal.digits;
    const int count = static_cast<int>(d.size());
    if (decimal.exponent < 0)
        return "0." + std::string(static_cast<size_t>(-decimal.exponent - 1), '0') + d;
    if (count < decimal.exponent + 1) {
        char text[400];
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    if (count == decimal.exponent + 1)
        return d;
    return d.substr(0, static_cast<size_t>(decimal.exponent + 1)) + "." + d.substr(static_cast<size_t>(decimal.exponent + 1));
}

// The shortest decimal of a finite value > 0 that reads back as it, the
// nearest one where several have that many digits.
template<typename T>
Decimal ShortestDigits(T value)
{
    const double exact = value;
    const auto readsBack = [&](const Decimal& decimal) { return ReadAs<T>(Scientific(decimal).c_str()) == value; };
    // The nearest decimal of n digits reads back for every n from some count
    // on: search for that count (printf is slow where long double is
    // emulated, as in WebAssembly).
    int low = 1, high = sizeof(T) == sizeof(float) ? 9 : 17;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (readsBack(RoundedDigits(exact, middle)))
            high = middle;
        else
            low = middle + 1;
    }
    Decimal shortest = RoundedDigits(exact, low);
    // At a power of two the values that read back lie unevenly around it,
    // so the neighbour on the other side of the nearest may read back with
    // fewer digits still.
    for (int count = low - 1; count >= 1; --count) {
        const Decimal nearest = RoundedDigits(exact, count);
        const double nearestValue = std::strtod(Scientific(nearest).c_str(), nullptr);
        const Decimal other = Step(nearest, nearestValue < exact ? 1 : -1);
        if (!readsBack(other))
            break;
        shortest = other;
    }
    return shortest;
}

}

// The shortest round-trip text, formatted as std::to_chars(first, last,
// value) does: fixed or scientific, whichever is shorter (fixed on a tie),
// "inf", "-inf", "nan" for the rest.
template<typename T>
std::string PortableShortestDecimal(T value)
{
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    const std::string sign = value < 0 ? "-" : "";
    const detail::Decimal decimal = detail::ShortestDigits<T>(std::fabs(value));
    std::string scientific = detail::Scientific(decimal);
    std::string fixed = detail::Fixed(decimal, std::fabs(static_cast<double>(value)));
    return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

template<typename T>
std::string ShortestDecimal(T value)
{
#if defined(__cpp_lib_to_chars)
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
#else
    // The same numbers come again and again (a state's tables, the sweep's
    // frequencies): the last texts are kept, one slot per hash of the bits.
    struct Slot {
        uint64_t bits = 0;
        bool used = false;
        std::string text;
    };
    thread_local std::array<Slot, 4096> slots;
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    Slot& slot = slots[static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 52)];
    if (!slot.used || slot.bits != bits) {
        slot.text = PortableShortestDecimal(value);
        slot.bits = bits;
        slot.used = true;
    }
    return slot.text;
#endif
}

// printf's %.*g of the value: std::to_chars with chars_format::general and
// that precision gives the same text.
template<typename T>
std::string GeneralDecimal(T value, int precision)
{
    char text[64];
#if defined(__cpp_lib_to_chars)
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
#else
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    return text;
#endif
}

// Decimal text (digits, a point, an exponent) as std::from_chars reads a
// double: how many characters it took and, for a value beyond a double's
// range either way, std::errc::result_out_of_range.
struct DecimalRead {
    size_t length = 0;
    std::errc error {};
};

inline DecimalRead ReadDecimal(std::string_view text, double& value)
{
#if defined(__cpp_lib_to_chars)
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return { static_cast<size_t>(end - text.data()), error };
#else
    std::string copy(text);
    char* end = nullptr;
    double read = std::strtod(copy.c_str(), &end);
    DecimalRead result { static_cast<size_t>(end - copy.c_str()), {} };
    if (result.length == 0)
        return { 0, std::errc::invalid_argument };
    const std::string_view taken = std::string_view(copy).substr(0, result.length);
    const size_t exponent = taken.find_first_of("eE");
    const bool nonZero = taken.substr(0, exponent).find_first_of("123456789") != std::string_view::npos;
    if (std::isinf(read) || (read == 0 && nonZero))
        result.error = std::errc::result_out_of_range;
    else
        value = read;
    return result;
#endif
}

inline double ReadDecimal(std::string_view text)
{
    double value = 0;
    ReadDecimal(text, value);
    return value;
}

}
