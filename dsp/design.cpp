#include "vandrel/Dsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>

namespace vandrel::dsp {

namespace {

// The band that is fitted, in fractions of the sample rate: the curve is
// compared up to 0.45 fs.
constexpr double FitTop = 0.46;
// Coefficients smaller than this are zero, so none is denormal.
constexpr double Negligible = 1e-30;
constexpr int LawsonIterations = 4;
constexpr int RefineRounds = 1;
// A tenth of the tolerance: no design does measurably better.
constexpr double GoodEnough = 0.1;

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

// Where a section is fitted: log-spaced over nine octaves below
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
};

// The spread points (of the fit and of the judging grid) lie at fixed
// fractions of the sample rate, so their angles are the same at every rate:
// computed once.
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
    return grid;
}

// Poles no nearer the unit circle than this: rounding cannot push a pole
// out.
constexpr double RadiusLimit = 1 - 1e-6;
// Zeros no nearer the circle than this, so no notch the curve lacks.
constexpr double CircleMargin = 1e-6;
// An impulse dies below -120 dB within the section's ring-out allowance
// (RingOutSeconds); a section may leave half of that, for the other section
// of its pair.
constexpr double RingLimit = 0.5e-6;

// The magnitudes of the roots of q0 z^2 + q1 z + q2 (q0 != 0), larger first.
std::array<double, 2> RootMagnitudes(double q0, double q1, double q2)
{
    const double p1 = q1 / q0, p2 = q2 / q0;
    const double discriminant = p1 * p1 - 4 * p2;
    if (discriminant < 0) {
        const double radius = std::sqrt(p2);
        return { radius, radius };
    }
    const double larger = std::fabs((p1 >= 0 ? -p1 - std::sqrt(discriminant) : -p1 + std::sqrt(discriminant)) / 2);
    return { larger, larger > 0 ? std::fabs(p2) / larger : 0 };
}

bool Finite(const Coefficients& c)
{
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) && std::isfinite(c.a2);
}

bool Stable(const Coefficients& c)
{
    return Finite(c) && RootMagnitudes(1, c.a1, c.a2)[0] <= RadiusLimit;
}

// What is left of an impulse frames samples after it: the amplitude of the
// section's free ringing then. From the first samples, the recursion
// y[n] = -a1 y[n-1] - a2 y[n-2] is raised to that power by squaring.
double TailAfter(const Coefficients& c, double frames)
{
    const double y0 = c.b0, y1 = c.b1 - c.a1 * y0, y2 = c.b2 - c.a1 * y1 - c.a2 * y0;
    // [[m00, m01], [m10, m11]] = M^k, M = [[-a1, -a2], [1, 0]].
    double m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    double p00 = -c.a1, p01 = -c.a2, p10 = 1, p11 = 0;
    for (auto k = static_cast<unsigned long>(std::clamp(std::ceil(frames), 3.0, 1e7)) - 2; k > 0; k >>= 1) {
        if (k & 1) {
            const double n00 = m00 * p00 + m01 * p10, n01 = m00 * p01 + m01 * p11;
            const double n10 = m10 * p00 + m11 * p10, n11 = m10 * p01 + m11 * p11;
            m00 = n00, m01 = n01, m10 = n10, m11 = n11;
        }
        const double q00 = p00 * p00 + p01 * p10, q01 = p00 * p01 + p01 * p11;
        const double q10 = p10 * p00 + p11 * p10, q11 = p10 * p01 + p11 * p11;
        p00 = q00, p01 = q01, p10 = q10, p11 = q11;
    }
    const double now = m00 * y2 + m01 * y1, before = m10 * y2 + m11 * y1;
    const double next = -c.a1 * now - c.a2 * before;
    // A resonance's envelope from two samples and the pole angle; a slow or
    // real decay shows in the samples themselves.
    const double discriminant = c.a1 * c.a1 - 4 * c.a2;
    if (discriminant < 0 && c.a2 > 0) {
        const double radius = std::sqrt(c.a2), cosine = std::clamp(-c.a1 / (2 * radius), -1.0, 1.0);
        const double sine = std::sqrt(1 - cosine * cosine);
        if (sine > 1e-3) {
            const double quadrature = (now * cosine - next / radius) / sine;
            return std::sqrt(now * now + quadrature * quadrature);
        }
    }
    // Two real poles apart: y[n] = R1 p1^n + R2 p2^n from y[1] and y[2].
    if (discriminant > 0) {
        const double root = std::sqrt(discriminant);
        const double p1 = (-c.a1 + root) / 2, p2 = (-c.a1 - root) / 2;
        if (p1 != 0 && p2 != 0 && std::fabs(p1 - p2) > 1e-6 * std::max(std::fabs(p1), std::fabs(p2))) {
            const double r1 = (y2 - p2 * y1) / (p1 * (p1 - p2)), r2 = (y2 - p1 * y1) / (p2 * (p2 - p1));
            const double n = std::ceil(frames);
            return std::fabs(r1) * std::exp(n * std::log(std::fabs(p1))) + std::fabs(r2) * std::exp(n * std::log(std::fabs(p2)));
        }
    }
    return 2 * std::max({ std::fabs(before), std::fabs(now), std::fabs(next) });
}

// Poles whose ringing dies away by 160 dB within frames whatever the
// section's gain: matched poles too near the circle are pulled in to this.
double RingRadius(double frames) { return std::exp(std::log(1e-8) / frames); }

// No zero on the unit circle, but a high-pass section's at DC (z = 1),
// which its analog section has too.
bool ZerosOffCircle(const Coefficients& c, bool zerosAtDc)
{
    const double scale = std::fabs(c.b0) + std::fabs(c.b1) + std::fabs(c.b2);
    if (zerosAtDc && std::fabs(c.b0 + c.b1 + c.b2) <= 1e-9 * scale) {
        // b0 + b1 z^-1 + b2 z^-2 = (1 - z^-1)(b0 + (b0 + b1) z^-1)
        if (c.b0 == 0)
            return true;
        const double other = -(c.b0 + c.b1) / c.b0;
        return std::fabs(other - 1) <= CircleMargin || std::fabs(std::fabs(other) - 1) >= CircleMargin;
    }
    if (c.b0 == 0)
        return c.b1 == 0 || std::fabs(std::fabs(c.b2 / c.b1) - 1) >= CircleMargin;
    for (double magnitude : RootMagnitudes(c.b0, c.b1, c.b2)) {
        if (std::fabs(magnitude - 1) < CircleMargin)
            return false;
    }
    return true;
}

Coefficients Flushed(Coefficients c)
{
    for (double* value : { &c.b0, &c.b1, &c.b2, &c.a1, &c.a2 }) {
        if (std::fabs(*value) < Negligible)
            *value = 0;
    }
    return c;
}

// The dense grid on which a design is judged against the curve: 24 points an
// octave over fifteen octaves below TopFraction (fixed fractions of the rate,
// so computed once), more around the section frequency, and the design's own
// resonances and notches (see Score).
constexpr int JudgeSpreadPoints = 361;
constexpr int JudgeLocalPoints = 96;
constexpr int JudgePoints = JudgeSpreadPoints + JudgeLocalPoints + 1;
// Below this the curve is neither drawn nor heard: a resonance there may be
// damped to ring out within its allowance.
constexpr double LowestJudged = 10;

const std::array<SpreadPoint, JudgeSpreadPoints>& JudgeSpread()
{
    static const auto table = [] {
        std::array<SpreadPoint, JudgeSpreadPoints> points;
        for (int i = 0; i < JudgeSpreadPoints; ++i) {
            const double fraction = TopFraction * std::exp2(-(JudgeSpreadPoints - 1 - i) / 24.0);
            points[static_cast<size_t>(i)] = { fraction, PhiAt(2 * std::numbers::pi * fraction) };
        }
        return points;
    }();
    return table;
}

struct Judge {
    AnalogSection section;
    Polynomials p;
    double sampleRate = 48000;
    // The samples an impulse may take to die below -120 dB.
    double ringFrames = 48000;
    double lowest = 0;  // the lowest fraction judged
    double floor = 1e-3;
    int count = 0;
    std::array<Phi, JudgePoints> phi {};
    std::array<double, JudgePoints> target {};
    // Whether a point lies above fs/4 (where the tolerance is wider) and
    // where the section is followed in full (else both sides are held above
    // the floor).
    std::array<bool, JudgePoints> high {};
    std::array<bool, JudgePoints> full {};
};

// A band's section is the whole curve of a band, so the graph's floor is its
// own; an edge's sections are followed in full wherever the edge is above it.
bool FollowedInFull(const AnalogSection& section, double frequency, double target, double floor)
{
    const bool edge = section.kind == SectionKind::LowPass || section.kind == SectionKind::HighPass;
    return frequency >= section.fullFrom && frequency <= section.fullTo && (edge || target >= floor);
}

void AddJudgePoint(Judge& judge, double fraction, const Phi& phi)
{
    const double frequency = fraction * judge.sampleRate;
    const auto index = static_cast<size_t>(judge.count++);
    judge.phi[index] = phi;
    judge.target[index] = AnalogPower(judge.p, frequency / judge.section.frequency);
    judge.high[index] = fraction >= 0.25;
    judge.full[index] = FollowedInFull(judge.section, frequency, judge.target[index], judge.floor);
}

Judge MakeJudge(const AnalogSection& section, const Polynomials& p, double sampleRate)
{
    Judge judge;
    judge.section = section;
    judge.p = p;
    judge.sampleRate = sampleRate;
    judge.ringFrames = RingOutSeconds(section) * sampleRate;
    judge.floor = std::pow(10.0, std::isfinite(section.floorDb) ? std::clamp(section.floorDb, -120.0, 0.0) / 10 : -3.0);
    const auto& spread = JudgeSpread();
    judge.lowest = std::max(spread[0].fraction, LowestJudged / sampleRate);
    for (const SpreadPoint& point : spread) {
        if (point.fraction >= judge.lowest)
            AddJudgePoint(judge, point.fraction, point.phi);
    }
    const double centre = section.frequency / sampleRate;
    const double low = std::max(centre / 4, judge.lowest), high = std::min(centre * 4, TopFraction);
    if (low < high) {
        const double ratio = std::pow(high / low, 1.0 / (JudgeLocalPoints - 1));
        double fraction = low;
        for (int i = 0; i < JudgeLocalPoints; ++i, fraction *= ratio)
            AddJudgePoint(judge, fraction, PhiAt(2 * std::numbers::pi * fraction));
    }
    if (centre > judge.lowest && centre < TopFraction)
        AddJudgePoint(judge, centre, PhiAt(2 * std::numbers::pi * centre));
    return judge;
}

// |H|^2 of a cascade of count sections at phi.
double CascadePower(const Coefficients* c, int count, const Phi& phi)
{
    double power = 1;
    for (int k = 0; k < count; ++k)
        power *= Evaluate(Form(c[k].b0, c[k].b1, c[k].b2), phi) / Evaluate(Form(1, c[k].a1, c[k].a2), phi);
    return power;
}

// The angle of the roots of q0 z^2 + q1 z + q2 where they are complex: where a
// section peaks or dips.
std::optional<double> RootAngle(double q0, double q1, double q2)
{
    if (q0 == 0 || q1 * q1 >= 4 * q0 * q2)
        return std::nullopt;
    const double cosine = -q1 / (2 * std::sqrt(q0 * q2) * (q0 > 0 ? 1 : -1));
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

// Far outside the tolerance (ten times), a design is ranked by its largest
// error in dB alone, wherever it lies.
constexpr double FarOff = 10;

// The largest error over the tolerance (<= 1 is within it); infinity for
// sections that may not run: a pole too near the circle, a zero on it.
double Score(const Judge& judge, const Coefficients* c, int count)
{
    const bool zerosAtDc = judge.section.kind == SectionKind::HighPass;
    for (int k = 0; k < count; ++k) {
        if (!Stable(c[k]) || !ZerosOffCircle(c[k], zerosAtDc) || !(TailAfter(c[k], judge.ringFrames) <= RingLimit))
            return std::numeric_limits<double>::infinity();
    }
    // The highest and lowest power ratio below and above fs/4.
    std::array<double, 2> highest { 1, 1 }, lowest { 1, 1 };
    bool finite = true;
    auto judgeAt = [&](const Phi& phi, double target, bool high, bool full) {
        const double power = CascadePower(c, count, phi);
        const double floor = full ? 0 : judge.floor;
        const double ratio = std::max(power, floor) / std::max(target, floor);
        finite = finite && ratio > 0 && ratio < std::numeric_limits<double>::infinity();
        highest[high] = std::max(highest[high], ratio);
        lowest[high] = std::min(lowest[high], ratio);
    };
    for (int i = 0; i < judge.count; ++i) {
        const auto index = static_cast<size_t>(i);
        judgeAt(judge.phi[index], judge.target[index], judge.high[index], judge.full[index]);
    }
    // Where the sections peak and dip, which a grid may step over.
    for (int k = 0; k < count; ++k) {
        for (std::optional<double> angle : { RootAngle(1, c[k].a1, c[k].a2), RootAngle(c[k].b0, c[k].b1, c[k].b2) }) {
            if (!angle)
                continue;
            const double fraction = *angle / (2 * std::numbers::pi);
            if (fraction < judge.lowest || fraction > TopFraction)
                continue;
            const double frequency = fraction * judge.sampleRate;
            const double target = AnalogPower(judge.p, frequency / judge.section.frequency);
            judgeAt(PhiAt(*angle), target, fraction >= 0.25, FollowedInFull(judge.section, frequency, target, judge.floor));
        }
    }
    if (!finite)
        return std::numeric_limits<double>::infinity();
    double worst = 0, largest = 0;
    for (int high = 0; high < 2; ++high) {
        const double tolerance = (high ? ToleranceDb : LowToleranceDb) * judge.section.share;
        const double db = 10 * std::log10(std::max(highest[static_cast<size_t>(high)], 1 / lowest[static_cast<size_t>(high)]));
        worst = std::max(worst, db / tolerance);
        largest = std::max(largest, db);
    }
    // Far outside the tolerance, the smallest error anywhere ranks first.
    return worst <= FarOff ? worst : FarOff + largest / (ToleranceDb * judge.section.share);
}

double Score(const Judge& judge, const Coefficients& c) { return Score(judge, &c, 1); }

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

namespace {

struct Designed {
    Coefficients coefficients;
    double score;
};

// The section of DesignSection, judged by judge.
Designed DesignOne(const AnalogSection& section, const Polynomials& p, const Judge& judge, double sampleRate)
{
    const Grid grid = MakeGrid(section, p, sampleRate);
    const double dcPower = AnalogPower(p, 0);
    // The poles' natural frequency and quality: the shelves' lie off the
    // section frequency by the square root of the amplitude.
    const double poleFrequency = section.frequency * std::sqrt(p.d0 / p.d2);
    const Poles poles = MatchedPoles(2 * std::numbers::pi * poleFrequency / sampleRate, std::sqrt(p.d0 * p.d2) / p.d1);

    // Flat sections at the DC and at the top level: checked fallbacks for
    // sections no second-order section can follow inside the margins.
    Designed best { Coefficients { std::sqrt(dcPower) }, Score(judge, Coefficients { std::sqrt(dcPower) }) };
    auto consider = [&](const Coefficients& candidate) {
        const double score = Score(judge, candidate);
        if (score < best.score)
            best = { candidate, score };
    };
    consider(Coefficients { std::sqrt(AnalogPower(p, TopFraction * sampleRate / section.frequency)) });
    consider(FitZeros(grid, poles, dcPower));
    // Where the matched poles come near ringing past the allowance, damped
    // candidates too: a resonance that would ring past it (only one far below
    // the audible band rings past the cap) keeps its frequency and is damped
    // just enough to ring out (bisected on the distance of its poles from the
    // circle).
    const double frames = judge.ringFrames;
    const auto magnitudes = RootMagnitudes(1, poles.a1, poles.a2);
    if (magnitudes[0] > RingRadius(frames)) {
        // At DC either the section's own level or, where a resonance below
        // the judged band moved it, the level where judging starts.
        for (double level : { dcPower, AnalogPower(p, LowestJudged / section.frequency) }) {
            auto damped = [&](double radius) {
                Poles moved = poles;
                if (poles.a1 * poles.a1 < 4 * poles.a2) {
                    const double factor = radius / magnitudes[0];
                    moved = { poles.a1 * factor, poles.a2 * factor * factor };
                } else {
                    // Real poles, both of the sign of -a1.
                    const double sign = poles.a1 < 0 ? 1 : -1;
                    const double first = sign * std::min(magnitudes[0], radius), second = sign * std::min(magnitudes[1], radius);
                    moved = { -(first + second), first * second };
                }
                return FitZeros(grid, moved, level);
            };
            double safe = std::log(1 - RingRadius(frames)), ringing = std::log(std::max(1 - magnitudes[0], 1e-300));
            Coefficients chosen = damped(RingRadius(frames));
            for (int step = 0; step < 12; ++step) {
                const double middle = (safe + ringing) / 2;
                const Coefficients candidate = damped(1 - std::exp(middle));
                if (Finite(candidate) && TailAfter(candidate, frames) <= RingLimit)
                    safe = middle, chosen = candidate;
                else
                    ringing = middle;
            }
            consider(chosen);
        }
        // Or the same section made broader, as the bilinear design (exact
        // enough so far below Nyquist), its Q bisected to ring out.
        auto broadened = [&](double factor) {
            AnalogSection broader = section;
            broader.q = section.q * factor;
            return CookbookSection(broader, sampleRate);
        };
        auto ringsOut = [&](const Coefficients& c) { return Stable(c) && TailAfter(c, frames) <= RingLimit; };
        // Down to a Q of one half at most: broader still, the poles part
        // and one of them creeps towards DC, ringing again.
        const double broadest = std::min(1.0, 0.5 / section.q);
        double safe = std::log(broadest), ringing = 0;
        Coefficients chosen = broadened(broadest);
        if (ringsOut(chosen)) {
            for (int step = 0; step < 14; ++step) {
                const double middle = (safe + ringing) / 2;
                const Coefficients candidate = broadened(std::exp(middle));
                if (ringsOut(candidate))
                    safe = middle, chosen = candidate;
                else
                    ringing = middle;
            }
            consider(chosen);
        }
    }
    if (section.frequency < 0.49 * sampleRate)
        consider(CookbookSection(section, sampleRate));
    // Low in the band one of them is as good as exact already.
    if (best.score <= GoodEnough)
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
    for (int round = 0; round < RefineRounds && best.score > GoodEnough; ++round) {
        const Coefficients start = best.coefficients;
        const Polynomial zeros { start.b0, start.b1, start.b2 };
        const double A0 = dcPower > 0 ? Form(zeros.p0, zeros.p1, zeros.p2).c0 / dcPower : Form(1, start.a1, start.a2).c0;
        const Coefficients polesFitted = FitPoles(grid, zeros, A0);
        consider(polesFitted);
        if (Stable(polesFitted))
            consider(FitZeros(grid, Poles { polesFitted.a1, polesFitted.a2 }, dcPower));
    }
    return best;
}

// Fitting a rational magnitude of order 2 or 4 to the curve as a whole:
// |B|^2 and |A|^2 are cosine polynomials, sum c_k cos(k w), linear in their
// coefficients. Each round solves the linearized problem |B|^2 - T |A|^2 ~ 0,
// weighted by the last round's |A|^2 (Sanathanan-Koerner) and by Lawson's
// weights for the least maximum error; then the polynomials are factored
// into sections, their roots inside the margins.
constexpr int MaxOrder = 4;
constexpr int FitLogPoints = 52;
constexpr int FitLinearPoints = 24;
constexpr int FitLocalPoints = 32;
constexpr int FitEdgePoints = 4;
constexpr int FitPoints = 1 + FitLogPoints + FitLinearPoints + FitLocalPoints + FitEdgePoints;
constexpr int FitRounds = 24;
constexpr int MaxUnknowns = 2 * MaxOrder + 1;
constexpr double Ridge = 1e-13;
// A design is taken within this part of the tolerance, which leaves room
// for the curve's own 32-bit rounding and for points between the grid's.
constexpr double Accepted = 0.8;

struct FitPoint {
    double w;
    double target;
    // Relative weight: ten times the weight below fs/4, where the tolerance
    // is a tenth; little beyond 0.45 fs and where the curve is under the floor.
    double importance;
    std::array<double, MaxOrder + 1> cosines;
};

struct FitGrid {
    int count = 0;
    std::array<FitPoint, FitPoints> points {};
};

FitGrid MakeFitGrid(const Judge& judge)
{
    FitGrid grid;
    const AnalogSection& section = judge.section;
    const bool highPass = section.kind == SectionKind::HighPass;
    auto add = [&](double fraction, double importance) {
        FitPoint& point = grid.points[static_cast<size_t>(grid.count++)];
        point.w = 2 * std::numbers::pi * fraction;
        const double frequency = fraction * judge.sampleRate;
        point.target = AnalogPower(judge.p, frequency / section.frequency);
        const bool full = frequency >= section.fullFrom && frequency <= section.fullTo && point.target >= 1e-3;
        // Far below the floor (and at a high-pass section's zeros at DC, which
        // are kept exactly) nothing is fitted.
        point.importance = point.target > 1e-9 ? importance * (full || point.target >= judge.floor ? 1 : 0.05) : 0;
        for (int k = 0; k <= MaxOrder; ++k)
            point.cosines[static_cast<size_t>(k)] = std::cos(k * point.w);
    };
    // Exact at DC, unless the section moves far below the judged band (its
    // resonance there may have been damped); a high-pass section's zeros
    // there are kept exactly.
    const double dc = AnalogPower(judge.p, 0), lowest = AnalogPower(judge.p, LowestJudged / section.frequency);
    add(0, highPass || !(std::fabs(std::log(dc / lowest)) < 0.25) ? 0 : 30);
    for (int i = 0; i < FitLogPoints; ++i) {
        const double fraction = 0.25 * std::exp2(-13.0 * (FitLogPoints - i) / FitLogPoints);
        add(fraction, fraction * judge.sampleRate >= LowestJudged ? 10 : 0);
    }
    for (int i = 0; i < FitLinearPoints; ++i)
        add(0.25 + (TopFraction - 0.25) * i / (FitLinearPoints - 1), 1);
    for (int i = 0; i < FitEdgePoints; ++i)
        add(0.47 + 0.01 * i, 0.05);
    // Around the resonances of the poles and of the zeros (a shelf's lie
    // apart), the narrower the closer.
    const double octaves = std::clamp(2 / section.q, 0.05, 1.0);
    const double poles = section.frequency * std::sqrt(judge.p.d0 / judge.p.d2) / judge.sampleRate;
    const double zeros = judge.p.n2 > 0 && judge.p.n0 > 0 ? section.frequency * std::sqrt(judge.p.n0 / judge.p.n2) / judge.sampleRate : poles;
    const double low = std::max(std::min(poles, zeros) * std::exp2(-octaves), 0.001);
    const double high = std::min(std::max(poles, zeros) * std::exp2(octaves), TopFraction);
    if (low < high) {
        for (int i = 0; i < FitLocalPoints; ++i) {
            const double fraction = low * std::pow(high / low, (i + 0.5) / FitLocalPoints);
            add(fraction, fraction < 0.25 ? 10 : 1);
        }
    }
    for (FitPoint& point : grid.points)
        point.target = std::max(point.target, 1e-300);
    return grid;
}

double CosineSum(const std::array<double, MaxOrder + 1>& c, int degree, const std::array<double, MaxOrder + 1>& cosines)
{
    double sum = 0;
    for (int k = 0; k <= degree; ++k)
        sum += c[static_cast<size_t>(k)] * cosines[static_cast<size_t>(k)];
    return sum;
}

double CosineSumAt(const std::array<double, MaxOrder + 1>& c, int degree, double w)
{
    double sum = 0;
    for (int k = 0; k <= degree; ++k)
        sum += c[static_cast<size_t>(k)] * std::cos(k * w);
    return sum;
}

// Solves the n x n system g x = h in place (partial pivoting); false when singular.
bool Solve(std::array<std::array<double, MaxUnknowns>, MaxUnknowns>& g, std::array<double, MaxUnknowns>& h, int n)
{
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int row = col + 1; row < n; ++row) {
            if (std::fabs(g[static_cast<size_t>(row)][static_cast<size_t>(col)]) > std::fabs(g[static_cast<size_t>(pivot)][static_cast<size_t>(col)]))
                pivot = row;
        }
        const double top = g[static_cast<size_t>(pivot)][static_cast<size_t>(col)];
        if (!(std::fabs(top) > 1e-300) || !std::isfinite(top))
            return false;
        std::swap(g[static_cast<size_t>(pivot)], g[static_cast<size_t>(col)]);
        std::swap(h[static_cast<size_t>(pivot)], h[static_cast<size_t>(col)]);
        for (int row = col + 1; row < n; ++row) {
            const double factor = g[static_cast<size_t>(row)][static_cast<size_t>(col)] / top;
            for (int k = col; k < n; ++k)
                g[static_cast<size_t>(row)][static_cast<size_t>(k)] -= factor * g[static_cast<size_t>(col)][static_cast<size_t>(k)];
            h[static_cast<size_t>(row)] -= factor * h[static_cast<size_t>(col)];
        }
    }
    for (int row = n - 1; row >= 0; --row) {
        double sum = h[static_cast<size_t>(row)];
        for (int k = row + 1; k < n; ++k)
            sum -= g[static_cast<size_t>(row)][static_cast<size_t>(k)] * h[static_cast<size_t>(k)];
        h[static_cast<size_t>(row)] = sum / g[static_cast<size_t>(row)][static_cast<size_t>(row)];
    }
    return true;
}

using Complex = std::complex<double>;

// The roots of the monic polynomial x^n + m[n-1] x^(n-1) + ... + m[0], n <= 4
// (Durand-Kerner, then Newton to polish).
int PolynomialRoots(const std::array<double, MaxOrder + 1>& m, int n, std::array<Complex, MaxOrder>& roots)
{
    auto value = [&](Complex x) {
        Complex sum = 1;
        for (int k = n - 1; k >= 0; --k)
            sum = sum * x + m[static_cast<size_t>(k)];
        return sum;
    };
    double bound = 0;
    for (int k = 0; k < n; ++k)
        bound = std::max(bound, std::fabs(m[static_cast<size_t>(k)]));
    bound = 1 + bound;
    Complex seed { 0.4, 0.9 }, start = 1;
    for (int k = 0; k < n; ++k, start *= seed)
        roots[static_cast<size_t>(k)] = start * bound * 0.5;
    for (int iteration = 0; iteration < 80; ++iteration) {
        double change = 0;
        for (int k = 0; k < n; ++k) {
            Complex denominator = 1;
            for (int j = 0; j < n; ++j) {
                if (j != k)
                    denominator *= roots[static_cast<size_t>(k)] - roots[static_cast<size_t>(j)];
            }
            if (std::abs(denominator) == 0)
                denominator = 1e-300;
            const Complex step = value(roots[static_cast<size_t>(k)]) / denominator;
            roots[static_cast<size_t>(k)] -= step;
            change = std::max(change, std::abs(step) / (1 + std::abs(roots[static_cast<size_t>(k)])));
        }
        if (change < 1e-13)
            break;
    }
    return n;
}

// A power |P(e^jw)|^2 = sum c_k cos(k w) of degree n <= 4 factored into the
// roots of P inside the unit circle and the square of its gain. False when a
// root lies within limit of the circle or the power is not positive.
struct Factored {
    std::array<Complex, MaxOrder> roots {};
    int count = 0;
    double gain = 0;
};

bool FactorPower(const std::array<double, MaxOrder + 1>& c, int n, double limit, Factored& out)
{
    // In x = cos w: cos(k w) = T_k(x).
    std::array<double, MaxOrder + 1> m {};
    m[0] = c[0] - c[2] + c[4];
    m[1] = c[1] - 3 * c[3];
    m[2] = 2 * c[2] - 8 * c[4];
    m[3] = 4 * c[3];
    m[4] = 8 * c[4];
    for (int k = n + 1; k <= MaxOrder; ++k)
        m[static_cast<size_t>(k)] = 0;
    double scale = 0;
    for (double v : m)
        scale = std::max(scale, std::fabs(v));
    if (!(scale > 0) || !std::isfinite(scale))
        return false;
    int degree = n;
    while (degree > 0 && std::fabs(m[static_cast<size_t>(degree)]) <= 1e-13 * scale)
        --degree;
    std::array<double, MaxOrder + 1> monic {};
    for (int k = 0; k < degree; ++k)
        monic[static_cast<size_t>(k)] = m[static_cast<size_t>(k)] / m[static_cast<size_t>(degree)];
    std::array<Complex, MaxOrder> xs {};
    PolynomialRoots(monic, degree, xs);
    out.count = degree;
    for (int k = 0; k < degree; ++k) {
        // z + 1/z = 2x: the root inside the circle.
        const Complex x = xs[static_cast<size_t>(k)];
        const Complex s = std::sqrt(x * x - 1.0);
        Complex z = x - s;
        if (std::abs(z) > 1)
            z = x + s;
        if (!(std::abs(z) <= limit))
            return false;
        out.roots[static_cast<size_t>(k)] = z;
    }
    // The gain from where the power is largest of a few angles.
    double bestPower = 0, bestW = 0;
    for (double w : { 0.0, std::numbers::pi / 3, 2 * std::numbers::pi / 3, std::numbers::pi }) {
        const double power = CosineSumAt(c, n, w);
        if (power > bestPower)
            bestPower = power, bestW = w;
    }
    double product = 1;
    const Complex unit = std::polar(1.0, -bestW);
    for (int k = 0; k < degree; ++k)
        product *= std::norm(1.0 - out.roots[static_cast<size_t>(k)] * unit);
    out.gain = std::sqrt(bestPower / product);
    return out.gain > 0 && std::isfinite(out.gain);
}

// The roots in conjugate pairs, or real ones two by two, as the quadratics
// 1 + q1 z^-1 + q2 z^-2, the closest to the circle first.
struct Quadratic {
    double q1 = 0, q2 = 0;
    double radius = 0, angle = 0;
};

int Quadratics(const Factored& f, std::array<Quadratic, 2>& out)
{
    std::array<Complex, MaxOrder> complexRoots {};
    std::array<double, MaxOrder> realRoots {};
    int complexCount = 0, realCount = 0;
    for (int k = 0; k < f.count; ++k) {
        const Complex z = f.roots[static_cast<size_t>(k)];
        if (std::fabs(z.imag()) <= 1e-9 * (1e-30 + std::abs(z)))
            realRoots[static_cast<size_t>(realCount++)] = z.real();
        else if (z.imag() > 0)
            complexRoots[static_cast<size_t>(complexCount++)] = z;
    }
    int count = 0;
    for (int k = 0; k < complexCount; ++k) {
        const Complex z = complexRoots[static_cast<size_t>(k)];
        out[static_cast<size_t>(count++)] = { -2 * z.real(), std::norm(z), std::abs(z), std::arg(z) };
    }
    // Largest first (at most four: insertion).
    for (int k = 1; k < realCount; ++k) {
        for (int j = k; j > 0 && std::fabs(realRoots[static_cast<size_t>(j)]) > std::fabs(realRoots[static_cast<size_t>(j - 1)]); --j)
            std::swap(realRoots[static_cast<size_t>(j)], realRoots[static_cast<size_t>(j - 1)]);
    }
    for (int k = 0; k < realCount; k += 2) {
        const double r1 = realRoots[static_cast<size_t>(k)], r2 = k + 1 < realCount ? realRoots[static_cast<size_t>(k + 1)] : 0;
        if (count >= 2)
            return -1;
        out[static_cast<size_t>(count++)] = { -(r1 + r2), r1 * r2, std::fabs(r1), r1 < 0 ? std::numbers::pi : 0 };
    }
    return count;
}

struct Fitted {
    std::array<Coefficients, 2> sections {};
    int count = 0;
    double score = std::numeric_limits<double>::infinity();
};

// The sections of |B|^2 / |A|^2, or nothing when they would not be safe.
std::optional<Fitted> Realize(const std::array<double, MaxOrder + 1>& numerator, int numeratorDegree, int zerosAtDc,
    const std::array<double, MaxOrder + 1>& denominator, int order)
{
    Factored zeros, poles;
    if (!FactorPower(numerator, numeratorDegree, 1 - CircleMargin, zeros) || !FactorPower(denominator, order, RadiusLimit, poles))
        return std::nullopt;
    std::array<Quadratic, 2> zeroPairs {}, polePairs {};
    const int zeroCount = Quadratics(zeros, zeroPairs), poleCount = Quadratics(poles, polePairs);
    if (zeroCount < 0 || poleCount < 0)
        return std::nullopt;
    const int sections = order / 2;
    // (1 - cos w)^m = |1 - e^-jw|^(2m) / 2^m: the zeros at DC, their gain.
    double gain = zeros.gain / poles.gain / std::pow(std::sqrt(2.0), zerosAtDc);
    std::array<std::array<double, 3>, 2> numerators {};
    for (int k = 0; k < 2; ++k)
        numerators[static_cast<size_t>(k)] = { 1, 0, 0 };
    // The zeros at DC go one pair to a section.
    int dcLeft = zerosAtDc;
    for (int k = 0; k < sections && dcLeft > 0; ++k, dcLeft -= 2) {
        if (dcLeft >= 2)
            numerators[static_cast<size_t>(k)] = { 1, -2, 1 };
        else
            numerators[static_cast<size_t>(k)] = { 1, -1, 0 };
    }
    // The other zero pairs go to the sections whose poles they lie nearest.
    std::array<bool, 2> taken {};
    std::array<int, 2> home { -1, -1 };
    for (int z = 0; z < zeroCount; ++z) {
        int chosen = -1;
        double distance = std::numeric_limits<double>::infinity();
        for (int k = 0; k < sections; ++k) {
            if (taken[static_cast<size_t>(k)] || numerators[static_cast<size_t>(k)][1] != 0)
                continue;
            const double d = k < poleCount ? std::fabs(polePairs[static_cast<size_t>(k)].angle - zeroPairs[static_cast<size_t>(z)].angle) : 10;
            if (d < distance)
                distance = d, chosen = k;
        }
        if (chosen < 0)
            return std::nullopt;
        taken[static_cast<size_t>(chosen)] = true;
        home[static_cast<size_t>(z)] = chosen;
        numerators[static_cast<size_t>(chosen)] = { 1, zeroPairs[static_cast<size_t>(z)].q1, zeroPairs[static_cast<size_t>(z)].q2 };
    }
    Fitted fitted;
    fitted.count = sections;
    for (int k = 0; k < sections; ++k) {
        const auto& b = numerators[static_cast<size_t>(k)];
        const Quadratic pole = k < poleCount ? polePairs[static_cast<size_t>(k)] : Quadratic {};
        const double g = k == 0 ? gain : 1;
        fitted.sections[static_cast<size_t>(k)] = Flushed({ g * b[0], g * b[1], g * b[2], pole.q1, pole.q2 });
    }
    return fitted;
}

// The best rational fit of the order (2 or 4) that the judge accepts, started
// from the denominator power start (at the fit points); it stops once the
// score is enough. Where a round's power goes negative, the next round keeps
// its weight there or, pushing, makes it the heaviest: each way finds fits
// the other misses.
Fitted FitRational(const Judge& judge, const FitGrid& grid, int order, const std::array<double, FitPoints>& start, double enough, bool pushNegative)
{
    const bool highPass = judge.section.kind == SectionKind::HighPass;
    // A high-pass section keeps its analog zeros at DC: |B|^2 = (1 - cos w)^2 Q.
    const int zerosAtDc = highPass ? 2 : 0;
    const int numeratorTerms = order + 1 - zerosAtDc;
    const int unknowns = numeratorTerms + order;
    std::array<double, FitPoints> lawson {}, previous = start, factor {};
    for (int i = 0; i < grid.count; ++i) {
        lawson[static_cast<size_t>(i)] = 1;
        const double dc = 1 - grid.points[static_cast<size_t>(i)].cosines[1];
        factor[static_cast<size_t>(i)] = highPass ? dc * dc : 1;
    }
    Fitted best;
    double bestWorst = std::numeric_limits<double>::infinity();
    for (int round = 0; round < FitRounds; ++round) {
        std::array<std::array<double, MaxUnknowns>, MaxUnknowns> g {};
        std::array<double, MaxUnknowns> h {};
        std::array<double, MaxUnknowns> row {};
        for (int i = 0; i < grid.count; ++i) {
            const auto index = static_cast<size_t>(i);
            const FitPoint& point = grid.points[index];
            const double weight = point.importance * std::sqrt(lawson[index]) / (point.target * previous[index]);
            for (int k = 0; k < numeratorTerms; ++k)
                row[static_cast<size_t>(k)] = weight * factor[index] * point.cosines[static_cast<size_t>(k)];
            for (int k = 1; k <= order; ++k)
                row[static_cast<size_t>(numeratorTerms + k - 1)] = -weight * point.target * point.cosines[static_cast<size_t>(k)];
            const double rhs = weight * point.target;
            for (int a = 0; a < unknowns; ++a) {
                for (int b = a; b < unknowns; ++b)
                    g[static_cast<size_t>(a)][static_cast<size_t>(b)] += row[static_cast<size_t>(a)] * row[static_cast<size_t>(b)];
                h[static_cast<size_t>(a)] += row[static_cast<size_t>(a)] * rhs;
            }
        }
        // Scaled to a unit diagonal, the system is far better conditioned.
        std::array<double, MaxUnknowns> scale {};
        for (int a = 0; a < unknowns; ++a) {
            for (int b = 0; b < a; ++b)
                g[static_cast<size_t>(a)][static_cast<size_t>(b)] = g[static_cast<size_t>(b)][static_cast<size_t>(a)];
            scale[static_cast<size_t>(a)] = g[static_cast<size_t>(a)][static_cast<size_t>(a)] > 0 ? 1 / std::sqrt(g[static_cast<size_t>(a)][static_cast<size_t>(a)]) : 1;
        }
        // A touch of ridge: a fourth order that an exact second order would
        // fit has a common factor to spare, and the system is then singular.
        for (int a = 0; a < unknowns; ++a) {
            for (int b = 0; b < unknowns; ++b)
                g[static_cast<size_t>(a)][static_cast<size_t>(b)] *= scale[static_cast<size_t>(a)] * scale[static_cast<size_t>(b)];
            g[static_cast<size_t>(a)][static_cast<size_t>(a)] += Ridge;
            h[static_cast<size_t>(a)] *= scale[static_cast<size_t>(a)];
        }
        if (!Solve(g, h, unknowns))
            break;
        std::array<double, MaxOrder + 1> numerator {}, denominator {};
        for (int k = 0; k < numeratorTerms; ++k)
            numerator[static_cast<size_t>(k)] = h[static_cast<size_t>(k)] * scale[static_cast<size_t>(k)];
        denominator[0] = 1;
        for (int k = 1; k <= order; ++k)
            denominator[static_cast<size_t>(k)] = h[static_cast<size_t>(numeratorTerms + k - 1)] * scale[static_cast<size_t>(numeratorTerms + k - 1)];
        // The errors, and Lawson's update.
        double worst = 0, total = 0, heaviest = 0;
        bool positive = true;
        std::array<bool, FitPoints> negative {};
        for (int i = 0; i < grid.count; ++i) {
            const auto index = static_cast<size_t>(i);
            const FitPoint& point = grid.points[index];
            if (point.importance == 0)
                continue;
            const double a = CosineSum(denominator, order, point.cosines);
            const double b = factor[index] * CosineSum(numerator, numeratorTerms - 1, point.cosines);
            negative[index] = !(a > 0 && b > 0);
            if (negative[index]) {
                positive = false;
                continue;
            }
            const double error = point.importance * std::fabs(std::log(b / (a * point.target)));
            worst = std::max(worst, error);
            previous[index] = a;
            lawson[index] *= error + 1e-9;
            total += lawson[index];
            heaviest = std::max(heaviest, lawson[index]);
        }
        // Where a power went negative, the next round may lean on it hardest.
        for (int i = 0; i < grid.count; ++i) {
            if (negative[static_cast<size_t>(i)] && pushNegative) {
                lawson[static_cast<size_t>(i)] = 2 * heaviest;
                total += 2 * heaviest;
            } else if (negative[static_cast<size_t>(i)]) {
                total += lawson[static_cast<size_t>(i)];
            }
        }
        // Realized and judged only when it improves on the fit grid.
        if (positive && worst < bestWorst) {
            bestWorst = worst;
            if (auto fitted = Realize(numerator, numeratorTerms - 1, zerosAtDc, denominator, order)) {
                fitted->score = Score(judge, fitted->sections.data(), fitted->count);
                if (fitted->score < best.score)
                    best = *fitted;
            }
        }
        if (!(total > 0) || !std::isfinite(total) || best.score <= enough)
            break;
        for (int i = 0; i < grid.count; ++i)
            lawson[static_cast<size_t>(i)] /= total;
    }
    return best;
}

}

double RingOutSeconds(const AnalogSection& section)
{
    // The slower analog pole's decay rate, in radians a second: the real part
    // of the roots of d2 s^2 + d1 s + d0 nearer the axis.
    const Polynomials p = Normalized(section);
    const double discriminant = p.d1 * p.d1 - 4 * p.d0 * p.d2;
    const double normalized = discriminant < 0 ? p.d1 / (2 * p.d2) : 2 * p.d0 / (p.d1 + std::sqrt(discriminant));
    const double decay = normalized * 2 * std::numbers::pi * section.frequency;
    const double analog = std::log(1e6) / decay;
    return std::isfinite(analog) ? std::clamp(RingOutMargin * analog, MinRingOutSeconds, MaxRingOutSeconds) : MaxRingOutSeconds;
}

Coefficients DesignSection(const AnalogSection& section, double sampleRate)
{
    const Polynomials p = Normalized(section);
    return DesignOne(section, p, MakeJudge(section, p, sampleRate), sampleRate).coefficients;
}

DigitalSections DesignSections(const AnalogSection& section, double sampleRate)
{
    const Polynomials p = Normalized(section);
    const Judge judge = MakeJudge(section, p, sampleRate);
    const Designed one = DesignOne(section, p, judge, sampleRate);
    DigitalSections result;
    result.sections[0] = one.coefficients;
    result.score = one.score;
    if (one.score <= Accepted)
        return result;
    // Fitted to the curve as a whole, one section, then two together.
    const FitGrid grid = MakeFitGrid(judge);
    std::array<double, FitPoints> start {};
    const Coefficients& c = one.coefficients;
    for (int i = 0; i < grid.count; ++i) {
        const double w = grid.points[static_cast<size_t>(i)].w;
        const double power = Evaluate(Form(1, c.a1, c.a2), PhiAt(w));
        start[static_cast<size_t>(i)] = power > 0 && std::isfinite(power) ? power : 1;
    }
    Fitted single = FitRational(judge, grid, 2, start, Accepted, false);
    // The other way of weighting only where the first came near: else two
    // sections are needed anyway.
    if (single.score > Accepted && single.score < 4 * Accepted) {
        const Fitted pushed = FitRational(judge, grid, 2, start, Accepted, true);
        single = pushed.score < single.score ? pushed : single;
    }
    if (single.score < result.score) {
        result.sections[0] = single.sections[0];
        result.score = single.score;
        if (single.score <= Accepted)
            return result;
        const Coefficients& s = single.sections[0];
        for (int i = 0; i < grid.count; ++i) {
            const double power = Evaluate(Form(1, s.a1, s.a2), PhiAt(grid.points[static_cast<size_t>(i)].w));
            start[static_cast<size_t>(i)] = power > 0 && std::isfinite(power) ? power : 1;
        }
    }
    for (double& power : start)
        power *= power;
    Fitted two = FitRational(judge, grid, 4, start, Accepted / 3, false);
    if (two.score > Accepted / 3) {
        const Fitted pushed = FitRational(judge, grid, 4, start, Accepted / 3, true);
        two = pushed.score < two.score ? pushed : two;
    }
    // A second section only where it does clearly better.
    if (two.score < 0.8 * result.score) {
        result.sections = two.sections;
        result.count = two.count;
        result.score = two.score;
    }
    return result;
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
        const DigitalSections digital = design(*analog[k], sampleRate);
        set.sections[k] = digital.sections[0];
        set.active[k] = true;
        if (digital.count > 1) {
            set.sections[k + AnalogSlots] = digital.sections[1];
            set.active[k + AnalogSlots] = true;
        }
    }
    return set;
}

}

SectionSet Design(const EqualizerDescription& description, double sampleRate)
{
    return DesignAll(description, sampleRate, DesignSections);
}

SectionSet DesignCookbook(const EqualizerDescription& description, double sampleRate)
{
    return DesignAll(description, sampleRate, [](const AnalogSection& section, double rate) {
        DigitalSections digital;
        digital.sections[0] = CookbookSection(section, rate);
        return digital;
    });
}

const SectionSet& Designer::Update(const EqualizerDescription& description, double sampleRate)
{
    const auto analog = AnalogSections(description);
    const bool rateChanged = sampleRate != m_sampleRate;
    for (size_t k = 0; k < analog.size(); ++k) {
        if (!rateChanged && analog[k] == m_analog[k])
            continue;
        const DigitalSections digital = analog[k] ? DesignSections(*analog[k], sampleRate) : DigitalSections {};
        m_set.sections[k] = digital.sections[0];
        m_set.active[k] = analog[k].has_value();
        m_set.sections[k + AnalogSlots] = digital.count > 1 ? digital.sections[1] : Coefficients {};
        m_set.active[k + AnalogSlots] = analog[k].has_value() && digital.count > 1;
        m_analog[k] = analog[k];
    }
    m_sampleRate = sampleRate;
    m_set.sampleRate = sampleRate;
    return m_set;
}

}
