#include "editing/edit_steps.h"

#include "vandrel/Model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vandrel {

namespace {

// 2^200 times any positive float is still a finite double, and enough to
// carry the smallest float past every limit; more notches change nothing.
constexpr double LargestExponent = 200;

double Factor(int32_t notches, double notchesPerOctave)
{
    double exponent = std::clamp(notches / notchesPerOctave, -LargestExponent, LargestExponent);
    return std::exp2(exponent);
}

// Rounds half to even to whole units, in the default rounding mode.
double WholeHalfEven(double value)
{
    return std::nearbyint(value);
}

}

int32_t TakeWheelNotches(double& remainder, double delta)
{
    if (std::isnan(delta))
        return 0;
    if (!(std::fabs(remainder) < WheelUnitsPerNotch))
        remainder = 0;
    double total = remainder + std::clamp(delta, -1e9, 1e9);
    double notches = std::trunc(total / WheelUnitsPerNotch);
    remainder = total - notches * WheelUnitsPerNotch;
    // |notches| <= (1e9 + 120) / 120, well inside 32 bits.
    return static_cast<int32_t>(notches);
}

Single SteppedQ(Single q, int32_t notches, bool fine)
{
    if (std::isnan(q))
        return q;
    Single stepped = static_cast<Single>(std::clamp(static_cast<double>(q) * Factor(notches, fine ? 24 : 6), -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    return std::clamp(stepped, QMinimum, QMaximum);
}

Single SteppedCutoff(Single f, int32_t notches, bool fine, Single minimum, Single maximum)
{
    if (std::isnan(f))
        return f;
    double whole = WholeHalfEven(std::clamp(static_cast<double>(f) * Factor(notches, fine ? 48 : 12), -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    Single stepped = static_cast<Single>(whole);
    if (stepped < minimum)
        stepped = minimum;
    if (stepped > maximum)
        stepped = maximum;
    return stepped;
}

Single SteppedFrequency(Single f, int direction, bool fine)
{
    if (std::isnan(f))
        return f;
    int32_t notch = direction > 0 ? 1 : -1;
    double stepped = WholeHalfEven(std::clamp(static_cast<double>(f) * Factor(notch, fine ? 48 : 12), -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    if (stepped == static_cast<double>(f))
        stepped += notch;
    return static_cast<Single>(std::clamp(stepped, model::MinimumFrequency, model::MaximumFrequency));
}

Single LimitedGain(Single gain, Integer maximum, Integer minimum)
{
    if (gain > maximum)
        gain = maximum;
    if (gain < minimum)
        gain = minimum;
    return gain;
}

Single SteppedGain(Single gain, int32_t stepTenths, Integer maximum, Integer minimum)
{
    if (std::isnan(gain))
        return gain;
    // Far beyond any limit a 16-bit maximum sets, so clamping here changes no result.
    double tenths = std::clamp(WholeHalfEven(static_cast<double>(gain) * 10), -1e7, 1e7) + stepTenths;
    return LimitedGain(static_cast<Single>(tenths / 10), maximum, minimum);
}

}
