#pragma once

// Arithmetic with the platform's fault semantics: every step that would make
// an infinity or a NaN, divide by zero or take the logarithm of a value <= 0
// raises the run-time error instead, so no such value ever reaches geometry.
// Integer conversions round half to even and are range-checked.

#include "framework/error.h"

#include <cmath>
#include <cstdint>

namespace vandrel::framework {

using Integer = int16_t;  // the platform's 16-bit integer
using Single = float;
using Flag = int16_t;  // automation boolean: -1 true, 0 false
using OleColor = uint32_t;

constexpr Flag True = -1;
constexpr Flag False = 0;

// Natural logarithms the mappings and the dB conversion share, computed as
// std::log computes them so that every caller rounds alike.
inline const double Ln10 = std::log(10.0);
inline const double Ln20 = std::log(20.0);

namespace detail {
// Doubles at or beyond this magnitude round to infinity as a float.
inline constexpr double SingleOverflowThreshold = 0x1.ffffffp127;
}

// A double that is finite, or the overflow error.
inline double Finite(double value)
{
    if (!std::isfinite(value)) [[unlikely]]
        Raise(ErrorNumber::Overflow);
    return value;
}

// Rounds to the nearest 32-bit float; overflow and NaN raise.
inline Single ToSingle(double value)
{
    if (!(std::fabs(value) < detail::SingleOverflowThreshold)) [[unlikely]]
        Raise(ErrorNumber::Overflow);
    return static_cast<Single>(value);
}

// Rounds half to even (the default rounding mode) and checks the range.
inline Integer ToInteger(double value)
{
    double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) [[unlikely]]
        Raise(ErrorNumber::Overflow);
    return static_cast<Integer>(rounded);
}

// 16-bit integer arithmetic with the overflow check of the platform.
inline Integer IntegerDifference(int32_t a, int32_t b) { return ToInteger(static_cast<double>(a - b)); }
inline Integer IntegerProduct(int32_t a, int32_t b) { return ToInteger(static_cast<double>(a) * b); }

inline double Divide(double numerator, double denominator)
{
    if (denominator == 0.0) [[unlikely]] {
        // 0 / 0 is an invalid operation, reported as overflow like any NaN.
        Raise(numerator == 0.0 || std::isnan(numerator) ? ErrorNumber::Overflow : ErrorNumber::DivisionByZero);
    }
    return Finite(numerator / denominator);
}

inline double Log(double value)
{
    if (!(value > 0.0)) [[unlikely]]
        Raise(ErrorNumber::InvalidProcedureCall);
    return Finite(std::log(value));
}

inline double Sqrt(double value)
{
    if (!(value >= 0.0)) [[unlikely]]
        Raise(ErrorNumber::InvalidProcedureCall);
    return std::sqrt(value);
}

// `Int`: the floor, kept as a float.
inline Single Int(Single value) { return std::floor(value); }

}
