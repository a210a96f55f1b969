// The audio filters: stereo 48 kHz through 15 bands and both edges at
// 48 dB an octave, and the time from a band's change to the processor's
// next block (design of the changed section and the lock-free hand-over).

#include "tests/support/allocation/allocation_counter.h"
#include "vandrel/Dsp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <vector>

namespace {

using namespace vandrel::dsp;

constexpr double Rate = 48000;

EqualizerDescription FifteenBandsAndEdges()
{
    EqualizerDescription description;
    description.bandCount = 15;
    for (int b = 0; b < 15; ++b) {
        const double frequency = 30 * std::pow(2.0, b * 0.65);
        const auto type = b == 0 ? BandType::LowShelf : b == 14 ? BandType::HighShelf
                                                                : BandType::Peaking;
        description.bands[static_cast<size_t>(b)] = { frequency, 1.4, (b % 5) * 2.0 - 4, type };
    }
    description.edges[0] = { 18000, true, 6 };
    description.edges[1] = { 25, true, 8 };
    return description;
}

int ActiveSections(const SectionSet& set)
{
    int count = 0;
    for (bool active : set.active)
        count += active ? 1 : 0;
    return count;
}

void StereoProcessBenchmark(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const SectionSet set = Design(FifteenBandsAndEdges(), Rate);
    const int sections = ActiveSections(set);
    Processor processor(2);
    processor.Publish(set);
    processor.Reset();
    std::vector<float> audio(static_cast<size_t>(2 * frames));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(0.1 * std::sin(0.01 * static_cast<double>(i)));
    const uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    for (auto _ : state) {
        processor.ProcessInterleaved(audio.data(), 2, frames);
        benchmark::ClobberMemory();
    }
    const double allocations = static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore);
    const double seconds = static_cast<double>(frames) / Rate;
    state.counters["allocations_per_block"] = benchmark::Counter(allocations / static_cast<double>(state.iterations()));
    state.counters["sections"] = sections;
    // Audio seconds per second of processing: the factor over real time.
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    // Nanoseconds per sample (one channel) per section.
    state.counters["ns_per_sample_section"] = benchmark::Counter(1e-9 * 2.0 * frames * sections,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(StereoProcessBenchmark)->Name("Dsp/stereo_48k_15_bands_48dB_edges")->Arg(256)->Arg(4096);

// One band's gain changes: the description goes to the designer, which
// redesigns that section, and the set is published; the processor's next
// block takes it.
void BandChangeBenchmark(benchmark::State& state)
{
    EqualizerDescription description = FifteenBandsAndEdges();
    Designer designer;
    Processor processor(2);
    processor.Publish(designer.Update(description, Rate));
    std::vector<float> audio(2 * 16, 0.0f);
    int step = 0;
    for (auto _ : state) {
        description.bands[7].gainDb = (step++ % 24) - 12;
        processor.Publish(designer.Update(description, Rate));
        benchmark::DoNotOptimize(&processor);
    }
    processor.ProcessInterleaved(audio.data(), 2, 16);
}
BENCHMARK(BandChangeBenchmark)->Name("Dsp/band_change_to_next_block");

// This thread's processor time: a machine shared with other work would
// otherwise put its preemptions into the worst case.
double ThreadMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

// The design of one changed band, one or two sections, over random bands
// (Q 0.1..20, +-24 dB, every type, 44.1..96 kHz): the median and the worst
// of single designs, timed one by one in processor time.
void BandDesignBenchmark(benchmark::State& state)
{
    struct Case {
        AnalogSection section;
        double rate;
    };
    std::vector<Case> cases;
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> unit(0, 1);
    const double rates[] = { 44100, 48000, 88200, 96000 };
    const SectionKind kinds[] = { SectionKind::Peaking, SectionKind::HighShelf, SectionKind::LowShelf };
    for (int i = 0; i < 1000; ++i) {
        const SectionKind kind = kinds[generator() % 3];
        const double f = 20 * std::pow(1000.0, unit(generator)), q = 0.1 * std::pow(200.0, unit(generator));
        cases.push_back({ AnalogSection { kind, f, q, std::pow(10.0, (-24 + 48 * unit(generator)) / 40) }, rates[generator() % 4] });
    }
    std::vector<double> micros;
    micros.reserve(1 << 16);
    size_t next = 0;
    int twoSections = 0;
    for (auto _ : state) {
        const Case& c = cases[next++ % cases.size()];
        const double start = ThreadMicroseconds();
        const DigitalSections designed = DesignSections(c.section, c.rate);
        const double stop = ThreadMicroseconds();
        benchmark::DoNotOptimize(designed);
        twoSections += designed.count > 1 ? 1 : 0;
        if (micros.size() < micros.capacity())
            micros.push_back(stop - start);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
    state.counters["worst_us"] = micros.empty() ? 0 : micros.back();
    state.counters["two_sections_percent"] = 100.0 * twoSections / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BandDesignBenchmark)->Name("Dsp/design_one_band")->Iterations(4000);

// The design of one section alone, for the record.
void SectionDesignBenchmark(benchmark::State& state)
{
    AnalogSection section { SectionKind::Peaking, 5700, 2, std::pow(10.0, -12 / 40.0) };
    for (auto _ : state) {
        section.amplitude = section.amplitude == 1 ? 0.5 : 1;
        benchmark::DoNotOptimize(DesignSection(section, Rate));
    }
}
BENCHMARK(SectionDesignBenchmark)->Name("Dsp/design_one_section");

}
