#include "editing/inverse_mappings.h"

#include "view/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vandrel {

namespace {

// x / scale where a zero scale puts every nonzero x at the far end of its
// side and 0 at the origin, as the limit of a scale shrinking to zero does.
double Ratio(double numerator, double denominator)
{
    if (denominator == 0)
        return numerator > 0 ? HUGE_VAL : numerator < 0 ? -HUGE_VAL
                                                        : 0;
    return numerator / denominator;
}

// e^t stays a finite, nonzero float for t in this range.
constexpr double LargestExponent = 88;
constexpr double SmallestExponent = -87;

}

Single SaturatedSingle(double value)
{
    if (std::isnan(value))
        return 0;
    return static_cast<Single>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

Single FrequencyAtX(Single x, Single X_Scale)
{
    double t = Ratio(x, X_Scale) + Ln20;
    if (std::isnan(t))
        t = Ln20;
    Single tSingle = static_cast<Single>(std::clamp(t, SmallestExponent, LargestExponent));
    return static_cast<Single>(std::pow(10.0, tSingle / Ln10));
}

Single GainAtY(Single y, Single Y_Scale, Integer Grid_TopdB)
{
    Single q = SaturatedSingle(Ratio(y, Y_Scale));
    double tenths = std::clamp(std::nearbyint(static_cast<double>(q) * 10), -32768.0, 32767.0);
    Integer n = static_cast<Integer>(tenths);
    Integer m = static_cast<Integer>(std::clamp(Grid_TopdB * 10 - n, -32768, 32767));
    return static_cast<Single>(m / 10.0);
}

Single MarkWidthAt(Single d)
{
    Single e = SaturatedSingle(d / 500.0);
    if (e < 0.072f)
        e = 0.072f;
    if (e > 3.6f)
        e = 3.6f;
    return e;
}

Single QFromMarkWidth(Single e)
{
    Single r = static_cast<Single>(1.44 / e);
    return static_cast<Single>(std::floor(static_cast<double>(r) * 10) / 10);
}

}
