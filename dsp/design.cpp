#include "vandrel/Dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vandrel::dsp {

namespace {

// The band that is fitted, in fractions of the sample rate: the curve is
// compared up to 0.45 fs.
constexpr double FitTop = 0.46;
// Coefficients smaller than this are zero, so none is denormal.
constexpr double Negligible = 1e-30;
constexpr int LawsonIterations = 4;
constexpr int RefineRounds = 1;
// A power ratio of 1.0002, 0.001 dB: no design does measurably better.
constexpr double GoodEnough = 1.0002;

// The analog section as numerator and denominator polynomials,
// n2 s^2 + n1 s + n0 over d2 s^2 + d1 s + d0, in s normalized to the
// section frequency.
struct Polynomials {
    double n0, n1, n2, d0, d1, d2;
};

Polynomials Normalized(const AnalogSection& section)
{
    const double A = section.amplitude, Q = section.q, rootA = std::sqrt(A);
    switch (section.kind) {
    case SectionKind::Peaking: return { 1, A / Q, 1, 1, 1 / (A * Q), 1 };
    case SectionKind::LowShelf: return { A * A, A * rootA / Q, A, 1, rootA / Q, A };
    case SectionKind::HighShelf: return { A, A * rootA / Q, A * A, A, rootA / Q, 1 };
    case SectionKind::LowPass: return { 1, 0, 0, 1, 1 / Q, 1 };
    case SectionKind::HighPass: return { 0, 0, 1, 1, 1 / Q, 1 };
    }
    return { 1, 0, 0, 1, 0, 0 };
}

// |H(jw)|^2, w the frequency over the section frequency.
double AnalogPower(const Polynomials& p, double w)
{
    const double w2 = w * w;
    const double numeratorReal = p.n0 - p.n2 * w2, numeratorImaginary = p.n1 * w;
    const double denominatorReal = p.d0 - p.d2 * w2, denominatorImaginary = p.d1 * w;
    return (numeratorReal * numeratorReal + numeratorImaginary * numeratorImaginary)
        / (denominatorReal * denominatorReal + denominatorImaginary * denominatorImaginary);
}

// |p0 + p1 z^-1 + p2 z^-2|^2 on the unit circle as c0 phi0 + c1 phi1 + c2 phi2,
// phi0 = cos^2(w/2), phi1 = sin^2(w/2), phi2 = 4 phi0 phi1: linear in the
// c's and free of the cancellation that cos(w) suffers at low frequencies.
struct PowerForm {
    double c0, c1, c2;
};

PowerForm Form(double p0, double p1, double p2)
{
    const double sum = p0 + p1 + p2, alternating = p0 - p1 + p2;
    return { sum * sum, alternating * alternating, -4 * p0 * p2 };
}

struct Phi {
    double phi0, phi1, phi2;
};

Phi PhiAt(double w)
{
    const double s = std::sin(w / 2), c = std::cos(w / 2);
    const double phi0 = c * c, phi1 = s * s;
    return { phi0, phi1, 4 * phi0 * phi1 };
}

double Evaluate(const PowerForm& form, const Phi& phi) { return form.c0 * phi.phi0 + form.c1 * phi.phi1 + form.c2 * phi.phi2; }

// Where a section is fitted and judged: log-spaced over nine octaves below
// FitTop, and more densely around the section frequency when it lies below.
constexpr int SpreadPoints = 32;
constexpr int LocalPoints = 16;
constexpr int GridPoints = SpreadPoints + LocalPoints;

static_assert(SpreadPoints % 2 == 0 && LocalPoints % 2 == 0);

double SpreadFraction(int i) { return FitTop * std::exp2(-9.0 * (SpreadPoints - 1 - i) / (SpreadPoints - 1)); }

struct Grid {
    // Below the section's floor its magnitude is fitted and judged against
    // the floor rather than against itself.
    double floor = 1e-3;
    int count = 0;
    std::array<Phi, GridPoints> phi {};
    std::array<double, GridPoints> target {};
    // 1 / max(target, floor), for judging.
    std::array<double, GridPoints> inverseTarget {};
};

// The spread points lie at fixed fractions of the sample rate, so their
// angles are the same at every rate: computed once.
struct SpreadPoint {
    double fraction;
    Phi phi;
};

const std::array<SpreadPoint, SpreadPoints>& Spread()
{
    static const auto table = [] {
        std::array<SpreadPoint, SpreadPoints> points;
        for (int i = 0; i < SpreadPoints; ++i)
            points[static_cast<size_t>(i)] = { SpreadFraction(i), PhiAt(2 * std::numbers::pi * SpreadFraction(i)) };
        return points;
    }();
    return table;
}

Grid MakeGrid(const AnalogSection& section, const Polynomials& p, double sampleRate)
{
    Grid grid;
    grid.floor = std::pow(10.0, std::isfinite(section.floorDb) ? std::clamp(section.floorDb, -120.0, 0.0) / 10 : -3.0);
    const auto& spread = Spread();
    const double rateOverFrequency = sampleRate / section.frequency;
    for (int i = 0; i < SpreadPoints; ++i) {
        grid.phi[static_cast<size_t>(i)] = spread[static_cast<size_t>(i)].phi;
        grid.target[static_cast<size_t>(i)] = AnalogPower(p, spread[static_cast<size_t>(i)].fraction * rateOverFrequency);
    }
    grid.count = SpreadPoints;
    const double top = FitTop * sampleRate;
    const double low = section.frequency / 3;
    const double high = std::min(section.frequency * 3, top);
    if (low < high) {
        const double ratio = std::pow(high / low, 1.0 / LocalPoints);
        double frequency = low * std::sqrt(ratio);
        for (int i = 0; i < LocalPoints; ++i, frequency *= ratio) {
            grid.phi[static_cast<size_t>(grid.count)] = PhiAt(2 * std::numbers::pi * frequency / sampleRate);
            grid.target[static_cast<size_t>(grid.count)] = AnalogPower(p, frequency / section.frequency);
            ++grid.count;
        }
    }
    for (int i = 0; i < grid.count; ++i)
        grid.inverseTarget[static_cast<size_t>(i)] = 1 / std::max(grid.target[static_cast<size_t>(i)], grid.floor);
    return grid;
}

bool Stable(const Coefficients& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) && std::isfinite(c.a2)
        && std::fabs(c.a2) < 1 && std::fabs(c.a1) < 1 + c.a2;
}

Coefficients Flushed(Coefficients c)
{
    for (double* value : { &c.b0, &c.b1, &c.b2, &c.a1, &c.a2 }) {
        if (std::fabs(*value) < Negligible)
            *value = 0;
    }
    return c;
}

// The largest ratio (>= 1) between the digital and the analog power over the
// grid, both held above the floor; infinity for a section that cannot run.
double Deviation(const Grid& grid, const Coefficients& c)
{
    if (!Stable(c))
        return std::numeric_limits<double>::infinity();
    const PowerForm numerator = Form(c.b0, c.b1, c.b2);
    const PowerForm denominator = Form(1, c.a1, c.a2);
    double highest = 1, lowest = 1;
    for (int i = 0; i < grid.count; ++i) {
        const auto index = static_cast<size_t>(i);
        const Phi& phi = grid.phi[index];
        const double power = Evaluate(numerator, phi) / Evaluate(denominator, phi);
        const double ratio = std::max(power, grid.floor) * grid.inverseTarget[index];
        highest = std::max(highest, ratio);
        lowest = std::min(lowest, ratio);
    }
    const double worst = std::max(highest, 1 / lowest);
    return std::isfinite(worst) ? worst : std::numeric_limits<double>::infinity();
}

struct Poles {
    double a1, a2;
};

// The digital poles of the analog ones (natural frequency w in radians a
// sample, quality q) under impulse invariance. A resonance beyond Nyquist is
// held at it; real poles are computed one by one so no cosh overflows.
Poles MatchedPoles(double w, double q)
{
    const double zeta = 1 / (2 * q);
    if (zeta < 1) {
        const double radius = std::exp(-zeta * w);
        const double angle = std::min(w * std::sqrt(1 - zeta * zeta), std::numbers::pi);
        return { -2 * radius * std::cos(angle), radius * radius };
    }
    const double root = std::sqrt(zeta * zeta - 1);
    const double slow = std::exp(-w / (zeta + root));
    const double fast = std::exp(-w * (zeta + root));
    return { -(slow + fast), slow * fast };
}

// A polynomial p0 + p1 z^-1 + p2 z^-2 from its power form: p0 + p1 + p2 =
// sqrt(c0), p0 - p1 + p2 = sqrt(c1), p0 p2 = -c2 / 4, clamped into what a
// real polynomial can make. p0 is the larger root, so p0 >= |p2|: the roots
// lie inside the unit circle when they are complex.
struct Polynomial {
    double p0, p1, p2;
};

Polynomial Realize(double c0, double c1, double c2)
{
    const double root0 = std::sqrt(std::max(c0, 0.0)), root1 = std::sqrt(std::max(c1, 0.0));
    const double W = (root0 + root1) / 2;
    c2 = std::max(c2, -W * W);
    Polynomial p;
    p.p0 = (W + std::sqrt(W * W + c2)) / 2;
    p.p1 = (root0 - root1) / 2;
    p.p2 = p.p0 > 0 ? -c2 / (4 * p.p0) : 0;
    return p;
}

Coefficients WithPoles(const Polynomial& zeros, const Poles& poles)
{
    return Flushed({ zeros.p0, zeros.p1, zeros.p2, poles.a1, poles.a2 });
}

// c1 and c2 of a power form whose c0 is fixed, so that the form follows
// goal[i] with the least maximum error relative to scale[i] (0: ignored),
// by Lawson's iteration of weighted least squares. The form is linear in
// c1 and c2, so each step is a 2 x 2 solve.
struct FormFit {
    bool found = false;
    double c1 = 0, c2 = 0;
};

FormFit FitForm(const Grid& grid, double c0, const std::array<double, GridPoints>& goal, const std::array<double, GridPoints>& scale)
{
    // The rows of the relative problem, u c1 + v c2 ~ r, fixed across the
    // iterations: only the weights change.
    std::array<double, GridPoints> u, v, r, weight;
    for (int i = 0; i < grid.count; ++i) {
        const auto index = static_cast<size_t>(i);
        const double inverse = scale[index] > 0 ? 1 / scale[index] : 0;
        u[index] = grid.phi[index].phi1 * inverse;
        v[index] = grid.phi[index].phi2 * inverse;
        r[index] = (goal[index] - c0 * grid.phi[index].phi0) * inverse;
        weight[index] = inverse > 0 ? 1 : 0;
    }
    FormFit best;
    double bestError = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < LawsonIterations; ++iteration) {
        // Two sets of sums, even and odd points, halve the chains of
        // dependent additions; the grid has an even number of points.
        double sums[2][5] = {};
        for (int i = 0; i < grid.count; ++i) {
            const auto index = static_cast<size_t>(i);
            double* sum = sums[i & 1];
            const double w = weight[index], wu = w * u[index], wv = w * v[index];
            sum[0] += wu * u[index];
            sum[1] += wu * v[index];
            sum[2] += wv * v[index];
            sum[3] += wu * r[index];
            sum[4] += wv * r[index];
        }
        const double g11 = sums[0][0] + sums[1][0], g12 = sums[0][1] + sums[1][1], g22 = sums[0][2] + sums[1][2];
        const double h1 = sums[0][3] + sums[1][3], h2 = sums[0][4] + sums[1][4];
        const double determinant = g11 * g22 - g12 * g12;
        if (!(std::fabs(determinant) > 1e-12 * g11 * g22))
            break;
        const double c1 = (h1 * g22 - h2 * g12) / determinant;
        const double c2 = (g11 * h2 - g12 * h1) / determinant;
        double worst = 0, total = 0;
        for (int i = 0; i < grid.count; ++i) {
            const auto index = static_cast<size_t>(i);
            const double residual = std::fabs(c1 * u[index] + c2 * v[index] - r[index]);
            worst = weight[index] > 0 ? std::max(worst, residual) : worst;
            weight[index] *= residual;
            total += weight[index];
        }
        if (worst < bestError) {
            bestError = worst;
            best = { true, c1, c2 };
        }
        if (!(total > 0) || !std::isfinite(total))
            break;
        const double normalize = 1 / total;
        for (int i = 0; i < grid.count; ++i)
            weight[static_cast<size_t>(i)] *= normalize;
    }
    best.found = best.found && std::isfinite(bestError);
    return best;
}

const Coefficients Unusable { std::numeric_limits<double>::quiet_NaN() };

// Zeros for fixed poles: exact at DC, the least maximum relative error over
// the grid elsewhere.
Coefficients FitZeros(const Grid& grid, const Poles& poles, double dcPower)
{
    const PowerForm A = Form(1, poles.a1, poles.a2);
    const double B0 = dcPower * A.c0;
    std::array<double, GridPoints> goal, scale;
    for (int i = 0; i < grid.count; ++i) {
        const auto index = static_cast<size_t>(i);
        const double denominator = Evaluate(A, grid.phi[index]);
        scale[index] = denominator * std::max(grid.target[index], grid.floor);
        goal[index] = grid.target[index] * denominator;
    }
    const FormFit fit = FitForm(grid, B0, goal, scale);
    if (!fit.found)
        return Unusable;
    return WithPoles(Realize(B0, fit.c1, fit.c2), poles);
}

// Poles for fixed zeros, the other way round: |A|^2 follows |B|^2 / target
// where the target is above the floor. A0 is kept, so the DC gain stays.
Coefficients FitPoles(const Grid& grid, const Polynomial& zeros, double A0)
{
    const PowerForm B = Form(zeros.p0, zeros.p1, zeros.p2);
    std::array<double, GridPoints> goal, scale;
    for (int i = 0; i < grid.count; ++i) {
        const auto index = static_cast<size_t>(i);
        const double target = grid.target[index];
        goal[index] = target >= grid.floor ? Evaluate(B, grid.phi[index]) / target : 0;
        scale[index] = goal[index] > 0 ? goal[index] : 0;
    }
    const FormFit fit = FitForm(grid, A0, goal, scale);
    if (!fit.found)
        return Unusable;
    const Polynomial poles = Realize(A0, fit.c1, fit.c2);
    if (!(poles.p0 > 0))
        return Unusable;
    return Flushed({ zeros.p0 / poles.p0, zeros.p1 / poles.p0, zeros.p2 / poles.p0, poles.p1 / poles.p0, poles.p2 / poles.p0 });
}

// Exact at DC, at Nyquist and at the section frequency.
Coefficients MatchThreePoints(const Polynomials& p, const Poles& poles, const AnalogSection& section, double sampleRate)
{
    const PowerForm A = Form(1, poles.a1, poles.a2);
    const double B0 = AnalogPower(p, 0) * A.c0;
    const double B1 = AnalogPower(p, sampleRate / 2 / section.frequency) * A.c1;
    const Phi phi = PhiAt(2 * std::numbers::pi * section.frequency / sampleRate);
    const double B2 = (AnalogPower(p, 1) * Evaluate(A, phi) - B0 * phi.phi0 - B1 * phi.phi1) / phi.phi2;
    return WithPoles(Realize(B0, B1, B2), poles);
}

}

double AnalogMagnitudeDb(const AnalogSection& section, double frequency)
{
    return 10 * std::log10(std::max(AnalogPower(Normalized(section), frequency / section.frequency), 1e-300));
}

double MagnitudeDb(const Coefficients& c, double frequency, double sampleRate)
{
    const Phi phi = PhiAt(2 * std::numbers::pi * frequency / sampleRate);
    const double power = Evaluate(Form(c.b0, c.b1, c.b2), phi) / Evaluate(Form(1, c.a1, c.a2), phi);
    return 10 * std::log10(std::max(power, 1e-300));
}

double MagnitudeDb(const SectionSet& set, double frequency)
{
    double total = 0;
    for (size_t k = 0; k < MaxSections; ++k) {
        if (set.active[k])
            total += MagnitudeDb(set.sections[k], frequency, set.sampleRate);
    }
    return total;
}

Coefficients CookbookSection(const AnalogSection& section, double sampleRate)
{
    const double w0 = 2 * std::numbers::pi * std::min(section.frequency, 0.49 * sampleRate) / sampleRate;
    const double cosine = std::cos(w0), alpha = std::sin(w0) / (2 * section.q);
    const double A = section.amplitude, rootA = std::sqrt(A);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (section.kind) {
    case SectionKind::Peaking:
        b0 = 1 + alpha * A, b1 = -2 * cosine, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cosine, a2 = 1 - alpha / A;
        break;
    case SectionKind::LowShelf:
        b0 = A * ((A + 1) - (A - 1) * cosine + 2 * rootA * alpha);
        b1 = 2 * A * ((A - 1) - (A + 1) * cosine);
        b2 = A * ((A + 1) - (A - 1) * cosine - 2 * rootA * alpha);
        a0 = (A + 1) + (A - 1) * cosine + 2 * rootA * alpha;
        a1 = -2 * ((A - 1) + (A + 1) * cosine);
        a2 = (A + 1) + (A - 1) * cosine - 2 * rootA * alpha;
        break;
    case SectionKind::HighShelf:
        b0 = A * ((A + 1) + (A - 1) * cosine + 2 * rootA * alpha);
        b1 = -2 * A * ((A - 1) + (A + 1) * cosine);
        b2 = A * ((A + 1) + (A - 1) * cosine - 2 * rootA * alpha);
        a0 = (A + 1) - (A - 1) * cosine + 2 * rootA * alpha;
        a1 = 2 * ((A - 1) - (A + 1) * cosine);
        a2 = (A + 1) - (A - 1) * cosine - 2 * rootA * alpha;
        break;
    case SectionKind::LowPass:
        b0 = (1 - cosine) / 2, b1 = 1 - cosine, b2 = (1 - cosine) / 2;
        a0 = 1 + alpha, a1 = -2 * cosine, a2 = 1 - alpha;
        break;
    case SectionKind::HighPass:
        b0 = (1 + cosine) / 2, b1 = -(1 + cosine), b2 = (1 + cosine) / 2;
        a0 = 1 + alpha, a1 = -2 * cosine, a2 = 1 - alpha;
        break;
    }
    return Flushed({ b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 });
}

Coefficients DesignSection(const AnalogSection& section, double sampleRate)
{
    const Polynomials p = Normalized(section);
    const Grid grid = MakeGrid(section, p, sampleRate);
    const double dcPower = AnalogPower(p, 0);
    // The poles' natural frequency and quality: the shelves' lie off the
    // section frequency by the square root of the amplitude.
    const double poleFrequency = section.frequency * std::sqrt(p.d0 / p.d2);
    const Poles poles = MatchedPoles(2 * std::numbers::pi * poleFrequency / sampleRate, std::sqrt(p.d0 * p.d2) / p.d1);

    Coefficients best { std::sqrt(dcPower) };
    double bestDeviation = Deviation(grid, best);
    auto consider = [&](const Coefficients& candidate) {
        const double deviation = Deviation(grid, candidate);
        if (deviation < bestDeviation) {
            best = candidate;
            bestDeviation = deviation;
        }
    };
    consider(FitZeros(grid, poles, dcPower));
    if (section.frequency < 0.49 * sampleRate)
        consider(CookbookSection(section, sampleRate));
    // Low in the band one of them is as good as exact already.
    if (bestDeviation < GoodEnough)
        return best;
    if (section.frequency < FitTop * sampleRate)
        consider(MatchThreePoints(p, poles, section, sampleRate));
    if (section.frequency > 0.25 * sampleRate)
        consider(FitZeros(grid, Poles { 0, 0 }, dcPower));
    // The other way round, for the shelves and bells whose poles lie beyond
    // Nyquist while their zeros do not: zeros matched, poles fitted.
    if (p.n0 > 0 && p.n1 > 0 && p.n2 > 0) {
        const double zeroFrequency = section.frequency * std::sqrt(p.n0 / p.n2);
        const Poles zeros = MatchedPoles(2 * std::numbers::pi * zeroFrequency / sampleRate, std::sqrt(p.n0 * p.n2) / p.n1);
        const Polynomial numerator { 1, zeros.a1, zeros.a2 };
        consider(FitPoles(grid, numerator, Form(1, zeros.a1, zeros.a2).c0 / dcPower));
    }
    // Then refine the best by turns: poles fitted to its zeros, zeros to
    // those poles, while it is measurably off.
    for (int round = 0; round < RefineRounds && bestDeviation > GoodEnough; ++round) {
        const Coefficients start = best;
        const Polynomial zeros { start.b0, start.b1, start.b2 };
        const double A0 = dcPower > 0 ? Form(zeros.p0, zeros.p1, zeros.p2).c0 / dcPower : Form(1, start.a1, start.a2).c0;
        const Coefficients polesFitted = FitPoles(grid, zeros, A0);
        consider(polesFitted);
        if (Stable(polesFitted))
            consider(FitZeros(grid, Poles { polesFitted.a1, polesFitted.a2 }, dcPower));
    }
    return best;
}

namespace {

template<class SectionDesign>
SectionSet DesignAll(const EqualizerDescription& description, double sampleRate, SectionDesign design)
{
    SectionSet set;
    set.sampleRate = sampleRate;
    const auto analog = AnalogSections(description);
    for (size_t k = 0; k < analog.size(); ++k) {
        if (!analog[k])
            continue;
        set.sections[k] = design(*analog[k], sampleRate);
        set.active[k] = true;
    }
    return set;
}

}

SectionSet Design(const EqualizerDescription& description, double sampleRate)
{
    return DesignAll(description, sampleRate, DesignSection);
}

SectionSet DesignCookbook(const EqualizerDescription& description, double sampleRate)
{
    return DesignAll(description, sampleRate, CookbookSection);
}

const SectionSet& Designer::Update(const EqualizerDescription& description, double sampleRate)
{
    const auto analog = AnalogSections(description);
    const bool rateChanged = sampleRate != m_sampleRate;
    for (size_t k = 0; k < analog.size(); ++k) {
        if (!rateChanged && analog[k] == m_analog[k])
            continue;
        m_set.sections[k] = analog[k] ? DesignSection(*analog[k], sampleRate) : Coefficients {};
        m_set.active[k] = analog[k].has_value();
        m_analog[k] = analog[k];
    }
    m_sampleRate = sampleRate;
    m_set.sampleRate = sampleRate;
    return m_set;
}

}
