/*
 * Computes the sweep's frequency grid, rounds its points and caches the table on first use.
 */
#include "response/sweep.h"

#include <array>
#include <cmath>

namespace vandrel {

using vandrel::framework::ToSingle;

namespace {

Single ComputeStepFreq(Integer n)
{
    double x = n / 24.0;
    Single a = ToSingle(15.625 * std::pow(2.0, x));
    if (a >= 100) {
        double whole = std::floor(a);
        double d = a - whole;
        return ToSingle(d <= 0.5 ? whole : whole + 1);
    }
    // An exact half rounds down: n = 24 gives a = 31.25 and b = 312.5, so d is 0.5 and the result
    // is 31.2.
    Single b = ToSingle(10.0 * a);
    double d = b - std::floor(b);
    double k = std::floor(10.0 * static_cast<double>(a));
    return ToSingle(d <= 0.5 ? k / 10 : k / 10 + 0.1);
}

}

const std::array<Single, SweepSteps + 1>& StepFrequencies()
{
    static const auto table = [] {
        std::array<Single, SweepSteps + 1> frequencies {};
        for (int n = 1; n <= SweepSteps; ++n)
            frequencies[static_cast<size_t>(n)] = ComputeStepFreq(static_cast<Integer>(n));
        return frequencies;
    }();
    return table;
}

Single StepFreq(Integer n)
{
    // Index 0 has to go to the formula, since the table holds zero there.
    if (n >= 1 && n <= SweepSteps)
        return StepFrequencies()[static_cast<size_t>(n)];
    return ComputeStepFreq(n);
}

}
