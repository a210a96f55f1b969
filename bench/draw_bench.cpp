// The cost of one curve redraw against the bare formula evaluations of the
// same sweep points (the floor) and against the way equalizer widgets often
// compute a curve: each section's H(jw) as std::complex, one dB per point.
// A redraw computes only the sections that changed; the full sweep, which
// computes every point, is measured beside it as the reference.

#include "bench/fixtures.h"
#include "control/properties.h"
#include "response/section_responses.h"
#include "response/sweep.h"
#include "tests/support/allocation/allocation_counter.h"
#include "view/curve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using namespace vandrel;

// A redraw with nothing changed: the sums and the segments only.
void DrawCurveBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    Integer band = 0;
    DrawCurve(*uc, band);
    uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    for (auto _ : state) {
        Integer selected = 0;
        DrawCurve(*uc, selected);
        benchmark::DoNotOptimize(uc->Last_X);
    }
    state.counters["allocations_per_iteration"] = benchmark::Counter(
        static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    state.counters["points"] = static_cast<double>(uc->Curve().count);
}
BENCHMARK(DrawCurveBenchmark)->Name("DrawCurve/15_bands_edges_48dB");

void FullSweepBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    uc->Memo.enabled = false;
    for (auto _ : state) {
        Integer selected = 0;
        DrawCurve(*uc, selected);
        benchmark::DoNotOptimize(uc->Last_X);
    }
}
BENCHMARK(FullSweepBenchmark)->Name("DrawCurve/full_sweep_reference");

// The worst case for the memo: every band's gain changes before each redraw.
void EveryBandChangedBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    Single step = 0.5f;
    for (auto _ : state) {
        for (int b = 0; b < uc->Band_Count; ++b)
            uc->Band_dB(0, b) += step;
        step = -step;
        Integer selected = 0;
        DrawCurve(*uc, selected);
        benchmark::DoNotOptimize(uc->Last_X);
    }
}
BENCHMARK(EveryBandChangedBenchmark)->Name("DrawCurve/every_band_changed");

// EQ_dB put on the selected band, alternating between two gains.
void BandPutBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    uc->Sel_Band = 7;
    const Single gains[2] = { 4, -3 };
    size_t next = 0;
    uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    for (auto _ : state) {
        Put_EQ_dB(*uc, gains[next]);
        next ^= 1;
        benchmark::DoNotOptimize(uc->Last_X);
    }
    state.counters["allocations_per_put"] = benchmark::Counter(
        static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BandPutBenchmark)->Name("PropertyPut/EQ_dB_one_band");

void FloorBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    auto sweep = bench::SweepOf(*uc);
    for (auto _ : state) {
        for (Single F : sweep.frequencies) {
            Single total = 0;
            for (const auto& b : sweep.bands)
                total = static_cast<Single>(total + BandResponse(F, b.F, b.Q, b.A, b.type));
            for (const auto& section : sweep.sections)
                total = static_cast<Single>(total + (section.lowPass ? LowPassdB(F, section.fc, section.Q) : HighPassdB(F, section.fc, section.Q)));
            benchmark::DoNotOptimize(total);
        }
    }
}
BENCHMARK(FloorBenchmark)->Name("Floor/formulas_only");

// The peer: the product of every section's complex response, one dB per point.
void PeerBenchmark(benchmark::State& state)
{
    using Complex = std::complex<double>;
    auto uc = bench::BusyControl();
    auto sweep = bench::SweepOf(*uc);
    for (auto _ : state) {
        for (Single F : sweep.frequencies) {
            Complex h = 1.0;
            for (const auto& b : sweep.bands) {
                double A = b.A;
                double Q = b.Q;
                double rootA = std::sqrt(A);
                if (b.type == 0) {
                    Complex s(0, F / b.F);
                    h *= (s * s + (A / Q) * s + 1.0) / (s * s + s / (A * Q) + 1.0);
                } else if (b.type == 1) {
                    Complex s(0, F / b.F);
                    h *= A * (A * s * s + rootA / Q * s + 1.0) / (s * s + rootA / Q * s + A);
                } else {
                    Complex s(0, F / b.F);
                    h *= A * (s * s + rootA / Q * s + A) / (A * s * s + rootA / Q * s + 1.0);
                }
            }
            for (const auto& section : sweep.sections) {
                Complex s(0, F / section.fc);
                Complex denominator = s * s + s / static_cast<double>(section.Q) + 1.0;
                h *= section.lowPass ? 1.0 / denominator : s * s / denominator;
            }
            benchmark::DoNotOptimize(20.0 * std::log10(std::abs(h)));
        }
    }
}
BENCHMARK(PeerBenchmark)->Name("Peer/complex_per_section");

}
