/*
 * Turns a frequency, a corner or centre frequency, Q and amplitude A into the decibels of one
 * analog second-order filter section. The public formulas first reduce the frequency to a ratio a;
 * the two shelves share one core and the two passes another, with the high variants handing over
 * the inverted ratio. Nothing is kept between calls.
 */
#include "response/section_responses.h"

namespace vandrel {

using vandrel::framework::Divide;
using vandrel::framework::Ln10;
using vandrel::framework::Log;
using vandrel::framework::Sqrt;
using vandrel::framework::ToSingle;

namespace {

// 20 * ln(M) / ln(10): the logarithm of a zero magnitude is the fault.
inline Single Decibels(Single magnitude)
{
    return ToSingle(20.0 * Log(magnitude) / Ln10);
}

Single ShelfdB(double a, double Q, double A)
{
    double aOverQ = Divide(a, Q);
    double aOverQSquared = aOverQ * aOverQ;
    double aSquared = a * a;
    double oneMinusAaSquared = 1.0 - A * aSquared;
    Single D = ToSingle(A * aOverQSquared + oneMinusAaSquared * oneMinusAaSquared);
    Single R = ToSingle(Divide(A * aOverQSquared, D) + Divide((A - aSquared) * oneMinusAaSquared, D));
    double T = aSquared + (oneMinusAaSquared - A);
    Single I = ToSingle(Divide(Divide(Sqrt(A) * T * a, Q), D));
    double AR = A * static_cast<double>(R);
    double AI = A * static_cast<double>(I);
    Single S = ToSingle(AR * AR + AI * AI);
    Single M = ToSingle(Sqrt(S));
    return Decibels(M);
}

// The squared parts add up to 1 / D, so the gain at a = 1 is Q itself: Q = 0.5 gives D = 4, M =
// 0.5 and about -6.02 dB.
Single SecondOrderPassdB(double a, double Q)
{
    double aOverQ = Divide(a, Q);
    double oneMinusASquared = 1.0 - a * a;
    Single D = ToSingle(aOverQ * aOverQ + oneMinusASquared * oneMinusASquared);
    double real = Divide(aOverQ, D);
    double imaginary = Divide(oneMinusASquared, D);
    Single M = ToSingle(Sqrt(framework::Finite(real * real + imaginary * imaginary)));
    return Decibels(M);
}

}

// At f = f0 the imaginary part vanishes and R is A squared: Q = 1 and A = 2 give D = 0.25, R = 4
// and about 12.04 dB.
Single PeakdB(Single f, Single f0, Single Q, Single A)
{
    double a = ToSingle(Divide(f, f0));
    double QA = static_cast<double>(Q) * A;
    double aOverQA = Divide(a, QA);
    double oneMinusASquared = 1.0 - a * a;
    double oneMinusASquaredSquared = oneMinusASquared * oneMinusASquared;
    Single D = ToSingle(aOverQA * aOverQA + oneMinusASquaredSquared);
    double aOverQ = Divide(a, Q);
    double R = Divide(aOverQ * aOverQ + oneMinusASquaredSquared, D);
    double aTimesOneMinusASquared = a * oneMinusASquared;
    double I = Divide(framework::Finite(Divide(aTimesOneMinusASquared * A, Q) - Divide(aTimesOneMinusASquared, QA)), D);
    Single P = ToSingle(R * R);
    Single S = ToSingle(I * I + P);
    Single M = ToSingle(Sqrt(S));
    return Decibels(M);
}

Single LowShelfdB(Single f, Single f0, Single Q, Single A)
{
    return ShelfdB(ToSingle(Divide(f, f0)), Q, A);
}

Single HighShelfdB(Single f, Single f0, Single Q, Single A)
{
    return ShelfdB(ToSingle(Divide(f0, f)), Q, A);
}

Single LowPassdB(Single f, Single fc, Single Q)
{
    return SecondOrderPassdB(ToSingle(Divide(f, fc)), Q);
}

Single HighPassdB(Single f, Single fc, Single Q)
{
    return SecondOrderPassdB(ToSingle(Divide(fc, f)), Q);
}

Single BandResponse(Single f, Single f0, Single Q, Single A, Integer Band_Type)
{
    switch (Band_Type) {
    case 0:
        return PeakdB(f, f0, Q, A);
    case 1:
        return HighShelfdB(f, f0, Q, A);
    default:
        return LowShelfdB(f, f0, Q, A);
    }
}

}
