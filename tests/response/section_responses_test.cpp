/*
 * Checks the section formulas, which return decibels for a frequency, a centre or cutoff, a Q and,
 * for peaks and shelves, an amplitude factor A. They are held against fixed figures and against
 * analog prototypes evaluated in double precision, then tried at unity gain and on faulty input,
 * where the error number counts as well as the raise. BandResponse is compared exactly with the
 * formula that its code selects.
 */
#include "response/section_responses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace vandrel;

namespace {

// A gain of G dB as the amplitude factor the sweep forms: 10^(G/40) as a float.
Single Amplitude(double gain) { return static_cast<Single>(std::pow(10.0, gain / 40.0)); }

// The analog prototypes, evaluated independently with std::complex.
using Complex = std::complex<double>;

double Decibels(Complex h) { return 20.0 * std::log10(std::abs(h)); }

// At f0, s is j and s * s + 1 vanishes, leaving (A / Q) / (1 / (A * Q)) = A * A whatever the Q.
// With A = 10^(G/40) that is G dB.
double ReferencePeak(double f, double f0, double Q, double A)
{
    Complex s(0, f / f0);
    return Decibels((s * s + (A / Q) * s + 1.0) / (s * s + s / (A * Q) + 1.0));
}

// Far below f0 the response tends to A * A, the full gain, and far above it to 1, or 0 dB. At f0
// both polynomials have the same magnitude and A remains, which is half the gain in dB for any Q.
double ReferenceLowShelf(double f, double f0, double Q, double A)
{
    Complex s(0, f / f0);
    double r = std::sqrt(A) / Q;
    return Decibels(A * (s * s + r * s + A) / (A * s * s + r * s + 1.0));
}

// The low shelf with its two polynomials swapped, so the two shelves multiply to A * A: at 500 Hz
// with +6 dB and Q 0.707 the figures are 0.377 here and 5.623 there, which add to 6.
double ReferenceHighShelf(double f, double f0, double Q, double A)
{
    Complex s(0, f / f0);
    double r = std::sqrt(A) / Q;
    return Decibels(A * (A * s * s + r * s + 1.0) / (s * s + r * s + A));
}

double ReferenceLowPass(double f, double fc, double Q)
{
    Complex s(0, f / fc);
    return Decibels(1.0 / (s * s + s / Q + 1.0));
}

// Replacing s by 1 / s in the low pass gives this, so the value at 2 * fc equals the low pass's at
// fc / 2.
double ReferenceHighPass(double f, double fc, double Q)
{
    Complex s(0, f / fc);
    return Decibels(s * s / (s * s + s / Q + 1.0));
}

// One call of operation(f, 1000, Q, A). The gain is in dB and goes through Amplitude first;
// expected has three decimals, which the tolerance of 0.0005 matches.
struct WorkedFigure {
    const char* name;
    Single (*operation)(Single, Single, Single, Single);
    double f, gain, Q, expected;
};

}

TEST(SectionResponses, WorkedFiguresAtOneKilohertz)
{
    const WorkedFigure figures[] = {
        { "peak at f0, +6", PeakdB, 1000, 6, 1, 6.000 },
        { "peak at f0, -12, Q 2", PeakdB, 1000, -12, 2, -12.000 },
        { "peak at f0, +12, Q 10", PeakdB, 1000, 12, 10, 12.000 },
        { "peak an octave up", PeakdB, 2000, 6, 1, 1.884 },
        { "peak an octave down", PeakdB, 500, 6, 1, 1.884 },
        { "narrow peak an octave up", PeakdB, 2000, 6, 10, 0.029 },
        { "low shelf half gain, Q 0.707", LowShelfdB, 1000, 6, 0.707f, 3.000 },
        { "low shelf half gain, Q 10", LowShelfdB, 1000, -12, 10, -6.000 },
        { "high shelf half gain, Q 1", HighShelfdB, 1000, 6, 1, 3.000 },
        { "low shelf at 16.1", LowShelfdB, 16.1f, 6, 0.707f, 6.000 },
        { "low shelf at 500", LowShelfdB, 500, 6, 0.707f, 5.623 },
        { "low shelf at 2000", LowShelfdB, 2000, 6, 0.707f, 0.377 },
        { "low shelf at 23973", LowShelfdB, 23973, 6, 0.707f, 0.000 },
        { "high shelf at 16.1", HighShelfdB, 16.1f, 6, 0.707f, 0.000 },
        { "high shelf at 500", HighShelfdB, 500, 6, 0.707f, 0.377 },
        { "high shelf at 2000", HighShelfdB, 2000, 6, 0.707f, 5.623 },
        { "high shelf at 23973", HighShelfdB, 23973, 6, 0.707f, 6.000 },
        { "low shelf overshoot below", LowShelfdB, 800, 6, 10, 18.211 },
        { "low shelf overshoot above", LowShelfdB, 1200, 6, 10, -14.131 },
        { "high shelf overshoot below", HighShelfdB, 800, 6, 10, -12.211 },
        { "high shelf overshoot above", HighShelfdB, 1200, 6, 10, 20.131 },
    };
    for (const auto& figure : figures)
        EXPECT_NEAR(figure.operation(static_cast<Single>(figure.f), 1000, static_cast<Single>(figure.Q), Amplitude(figure.gain)), figure.expected, 0.0005) << figure.name;
}

TEST(SectionResponses, PassSectionsWorkedFigures)
{
    struct Case {
        Single (*operation)(Single, Single, Single);
        Single f, Q;
        double expected;
    };
    const Case cases[] = {
        { LowPassdB, 1000, 0.707f, -3.012 },
        { LowPassdB, 1000, 0.5f, -6.021 },
        { LowPassdB, 1000, 1.306f, 2.319 },
        { LowPassdB, 500, 0.707f, -0.264 },
        { LowPassdB, 2000, 0.707f, -12.305 },
        { LowPassdB, 10000, 0.707f, -40.000 },
        { HighPassdB, 2000, 0.707f, -0.264 },
        { HighPassdB, 500, 0.707f, -12.305 },
        { HighPassdB, 100, 0.707f, -40.000 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.operation(c.f, 1000, c.Q), c.expected, 0.0005) << c.f << " Hz, Q " << c.Q;
}

// Over the whole range the sweep uses, the narrowed formulas stay within
// 0.0001 dB of the prototypes evaluated independently.
TEST(SectionResponses, AgreeWithComplexPrototypes)
{
    const std::vector<double> frequencies = { 16.1, 31.2, 99.2, 250, 707, 999, 1000, 1001, 1414, 4000, 12000, 23973 };
    const std::vector<double> Qs = { 0.3, 0.5, 0.707, 1, 2.5, 10, 30 };
    const std::vector<double> gains = { -24, -12, -0.1, 0, 3, 12, 18 };
    double worst = 0;
    for (double f : frequencies) {
        for (double Qd : Qs) {
            // The references get the narrowed Q, frequency and A too. 0.707 as a float is not
            // quite 0.707, and that difference would otherwise count as an error of the formula.
            Single Q = static_cast<Single>(Qd);
            Single fs = static_cast<Single>(f);
            worst = std::max(worst, std::fabs(LowPassdB(fs, 1000, Q) - ReferenceLowPass(fs, 1000, Q)));
            worst = std::max(worst, std::fabs(HighPassdB(fs, 1000, Q) - ReferenceHighPass(fs, 1000, Q)));
            for (double gain : gains) {
                Single A = Amplitude(gain);
                EXPECT_NEAR(PeakdB(fs, 1000, Q, A), ReferencePeak(fs, 1000, Q, A), 0.0001) << f << " " << Qd << " " << gain;
                EXPECT_NEAR(LowShelfdB(fs, 1000, Q, A), ReferenceLowShelf(fs, 1000, Q, A), 0.0001) << f << " " << Qd << " " << gain;
                EXPECT_NEAR(HighShelfdB(fs, 1000, Q, A), ReferenceHighShelf(fs, 1000, Q, A), 0.0001) << f << " " << Qd << " " << gain;
            }
        }
    }
    EXPECT_LT(worst, 0.0001);
}

TEST(SectionResponses, UnityGainIsFlat)
{
    // With A = 1 the numerator and denominator of each prototype are the same, so the response is
    // 0 dB whatever f and Q are.
    for (Single f : { 16.1f, 100.0f, 1000.0f, 1234.5f, 23973.0f }) {
        for (Single Q : { 0.3f, 1.0f, 30.0f }) {
            EXPECT_NEAR(PeakdB(f, 1000, Q, 1), 0, 0.0001);
            EXPECT_NEAR(LowShelfdB(f, 1000, Q, 1), 0, 0.0001);
            EXPECT_NEAR(HighShelfdB(f, 1000, Q, 1), 0, 0.0001);
        }
    }
}

TEST(SectionResponses, BandResponseSelectsTheShapeByCode)
{
    // At 500 Hz the peak gives about 1.88 dB, the high shelf -0.44 and the low shelf 6.44, so
    // picking the wrong shape would fail the exact comparisons.
    Single A = Amplitude(6);
    EXPECT_EQ(BandResponse(500, 1000, 1, A, 0), PeakdB(500, 1000, 1, A));
    EXPECT_EQ(BandResponse(500, 1000, 1, A, 1), HighShelfdB(500, 1000, 1, A));
    for (Integer code : { 2, 3, -1, 32767 })
        EXPECT_EQ(BandResponse(500, 1000, 1, A, code), LowShelfdB(500, 1000, 1, A)) << code;
}

TEST(SectionResponses, FaultsRaiseTheRunTimeError)
{
    using vandrel::framework::ErrorNumber;
    struct Case {
        const char* name;
        Single (*call)();
        ErrorNumber expected;
    };
    // A nonzero number over zero raises DivisionByZero, while 0 / 0, NaN and a result past the
    // float range raise Overflow: 3e38 / 1e-30 is 3e68, against a limit near 3.4e38.
    const Case cases[] = {
        { "peak with Q 0", [] { return PeakdB(1000, 1000, 0, 1); }, ErrorNumber::DivisionByZero },
        { "peak with f0 0", [] { return PeakdB(1000, 0, 1, 1); }, ErrorNumber::DivisionByZero },
        { "peak at f 0 and f0 0", [] { return PeakdB(0, 0, 1, 1); }, ErrorNumber::Overflow },
        { "shelf with Q 0", [] { return LowShelfdB(1000, 1000, 0, 1); }, ErrorNumber::DivisionByZero },
        { "high shelf at f 0", [] { return HighShelfdB(0, 1000, 1, 1); }, ErrorNumber::DivisionByZero },
        { "high pass at f 0", [] { return HighPassdB(0, 1000, 1); }, ErrorNumber::DivisionByZero },
        { "low pass with cutoff 0", [] { return LowPassdB(1000, 0, 1); }, ErrorNumber::DivisionByZero },
        { "NaN frequency", [] { return PeakdB(std::nanf(""), 1000, 1, 1); }, ErrorNumber::Overflow },
        { "huge ratio", [] { return PeakdB(3e38f, 1e-30f, 1, 1); }, ErrorNumber::Overflow },
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const vandrel::framework::RuntimeError& error) {
            EXPECT_EQ(error.number(), c.expected) << c.name;
        }
    }
}
