// The portable decimal text gives the standard library's text, so a build
// without floating-point std::to_chars (WebAssembly) writes the same files
// and labels as the desktop.

#include "framework/decimal_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using vandrel::framework::GeneralDecimal;
using vandrel::framework::PortableShortestDecimal;
using vandrel::framework::ReadDecimal;

// The reference text. to_chars writes no terminating zero, so the string is cut at the returned
// end pointer; the longest shortest-form double takes 24 characters, well within the buffer.
template<typename T>
std::string Library(T value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The type must stay as passed, since the shortest text depends on it: 0.1f prints as 0.1, but
// widened to double it would need 0.10000000149011612. Only the failure message widens it.
template<typename T>
void ExpectSameAsLibrary(T value)
{
    EXPECT_EQ(PortableShortestDecimal(value), Library(value)) << "bits of " << static_cast<double>(value);
}

TEST(DecimalText, ShortestMatchesToCharsOverATable)
{
    // Grid labels, cutoffs, gains, powers of two (where the round-trip
    // interval is uneven), the ends of the ranges, and the length rule's ties.
    const double doubles[] = { 0, -0.0, 1, 2.5, 20, 0.02, 1000, 12.5, 16000, 20000, 1e20, 1e21, 1e22, 123456789012345678.0,
        1e-5, 1.5e-7, 0.1, 0.3, 1.0 / 3, 2.0 / 3, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0,
        0x1p-1022, 0x1p60, 0x1p-60, 0x1p1000, 4.35, 1e100, 123e-300, 100000, 1e15, 1e16, 1e17, 12345678901234567890.0 };
    // Both signs of each value are tried, which includes zero and negative zero.
    for (double value : doubles) {
        ExpectSameAsLibrary(value);
        ExpectSameAsLibrary(-value);
    }
    const float floats[] = { 0.0f, 1.0f, 2.5f, 0.1f, 0.7071068f, 20.0f, 20000.0f, 1e10f, 1e-10f, 3.4028235e38f, 1.17549435e-38f,
        1e-45f, 0x1p-126f, 0x1p100f, 0x1p-100f, 16777217.0f, 1234567.0f, 12345678.0f, 123456789.0f, 9.5f, -30.0f, 0.33333334f };
    for (float value : floats) {
        ExpectSameAsLibrary(value);
        ExpectSameAsLibrary(-value);
    }
}

TEST(DecimalText, ShortestMatchesToCharsOverRandomBits)
{
    // The fixed seed gives the same bits on every run, so a failure can be repeated.
    std::mt19937_64 random(20260101);
    for (int i = 0; i < 50000; ++i) {
        // One draw serves twice: all 64 bits are taken as a double and the upper 32 as a float.
        // Random bits spread over all exponents, including subnormals; infinities and NaNs are
        // skipped.
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            ExpectSameAsLibrary(d);
        uint32_t half = static_cast<uint32_t>(bits >> 32);
        float f;
        std::memcpy(&f, &half, sizeof f);
        if (std::isfinite(f))
            ExpectSameAsLibrary(f);
        // Stops at the first mismatch instead of reporting thousands.
        if (HasFailure())
            return;
    }
}

TEST(DecimalText, ShortestMatchesToCharsOverTheControlsRanges)
{
    // Values as the control meets them: frequencies, gains and Qs rounded
    // to floats, and their thousandths as the grid's kHz labels.
    std::mt19937 random(7);
    // Drawing the exponent evenly, not the value, gives each decade from 0.001 to 100000 the same
    // share of samples.
    std::uniform_real_distribution<double> exponent(-3, 5);
    for (int i = 0; i < 100000; ++i) {
        double value = std::pow(10.0, exponent(random));
        ExpectSameAsLibrary(value);
        ExpectSameAsLibrary(static_cast<float>(value));
        ExpectSameAsLibrary(value / 1000.0);
        if (HasFailure())
            return;
    }
}

TEST(DecimalText, GeneralIsPrintfG)
{
    for (double value : { 1.0, 0.1, 1e-5, 123456789.0, 1e15, 1e16, 3.14159265358979, 2.5e-300, -7.25 }) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", value);
        EXPECT_EQ(GeneralDecimal(value, 15), text);
        // The value is narrowed to float first and then widened for printf, so both sides format
        // the same rounded number.
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(static_cast<float>(value)));
        EXPECT_EQ(GeneralDecimal(static_cast<float>(value), 7), text);
    }
}

TEST(DecimalText, ReadDecimalReportsRangeAndLength)
{
    double value = -1;
    auto read = ReadDecimal("2.5e3", value);
    EXPECT_EQ(read.error, std::errc());
    EXPECT_EQ(read.length, 5u);
    EXPECT_EQ(value, 2500);
    // Too large and too small give the same error code, so a caller has to tell the two apart
    // itself. A zero mantissa is no underflow, whatever its exponent.
    EXPECT_EQ(ReadDecimal("1e400", value).error, std::errc::result_out_of_range);
    EXPECT_EQ(ReadDecimal("1e-400", value).error, std::errc::result_out_of_range);
    EXPECT_EQ(ReadDecimal("0e-400", value).error, std::errc());
    // Reading stops at the first character that does not belong to the number and reports the
    // length used, so rejecting trailing text is up to the caller.
    EXPECT_EQ(ReadDecimal("12x", value).length, 2u);
}

}
