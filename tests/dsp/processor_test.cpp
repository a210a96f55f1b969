/*
 * Runs audio through the Processor and checks what comes out: the frequency response, equal
 * results for every layout, smooth changes, silence, bad input, allocation and threading. Settings
 * become a SectionSet through Design or a Designer, Publish hands it to a Processor, and the
 * process calls then filter the samples in place. Publish followed by Reset starts with the set in
 * force, while Publish alone during playback makes the sound glide from the old set to the new.
 * The later tests take the permitted time and level from the analog sections and the steady tones.
 */
#include "response/sweep.h"
#include "tests/support/allocation/allocation_counter.h"
#include "vandrel/Dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vandrel::dsp;

namespace {

// Uses all three band types and both edges, so that many slots are active at once and the sections
// differ in kind.
EqualizerDescription Busy()
{
    EqualizerDescription description;
    description.bandCount = 5;
    description.bands[0] = { 60, 0.7, 5, BandType::LowShelf };
    description.bands[1] = { 400, 2, -8, BandType::Peaking };
    description.bands[2] = { 2500, 0.5, 3, BandType::Peaking };
    description.bands[3] = { 7000, 4, 6, BandType::Peaking };
    description.bands[4] = { 12000, 0.7, -4, BandType::HighShelf };
    description.edges[0] = { 16000, true, 6 };
    description.edges[1] = { 30, true, 7 };
    return description;
}

// The generator is seeded, so the same seed gives the same samples within a run; tests rely on
// that to compare separate runs. The range of ±0.5 leaves headroom for boosts.
std::vector<float> Noise(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& sample : samples)
        sample = uniform(generator);
    return samples;
}

// A processor running the set from its first sample, without a ramp.
std::unique_ptr<Processor> Running(const SectionSet& set, int channels)
{
    auto processor = std::make_unique<Processor>(channels);
    // The order matters: Reset puts the published set into force at once. Were it left out, the
    // first samples would belong to the glide and not to the set alone.
    processor->Publish(set);
    processor->Reset();
    return processor;
}

// The impulse response run through the processor, transformed at the sweep
// frequencies, against the coefficients' own magnitude.
TEST(DspProcessor, ImpulseResponseMatchesTheCoefficients)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 }) {
        const SectionSet set = Design(Busy(), rate);
        auto processor = Running(set, 1);
        // 65536 samples, about 1.4 seconds at 48 kHz and half that at 96 kHz. The response has to
        // have died away by then, because whatever is cut off is missing from the sum below.
        std::vector<float> impulse(1 << 16, 0.0f);
        impulse[0] = 1;
        float* channel = impulse.data();
        // The planar call takes an array of channel pointers, so a single channel is passed as the
        // address of its pointer. The impulse is overwritten by the response.
        ASSERT_TRUE(processor->ProcessPlanar(&channel, 1, static_cast<int>(impulse.size())));
        const auto& steps = vandrel::StepFrequencies();
        for (size_t n = 1; n < steps.size(); ++n) {
            const double f = steps[n];
            const double expected = MagnitudeDb(set, f);
            // Close to Nyquist and deep in the stop band no comparison is made; everywhere else
            // the two have to agree within 0.01 dB.
            if (f >= 0.45 * rate || expected < -30)
                continue;
            std::complex<double> sum = 0;
            // One point of a Fourier transform, at a frequency that need not fall on a grid. The
            // rotor turns by one step per sample, which avoids a sine and cosine for each.
            const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * f / rate);
            std::complex<double> rotor = 1;
            for (size_t i = 0; i < impulse.size(); ++i) {
                sum += static_cast<double>(impulse[i]) * rotor;
                rotor *= step;
                // Rounding slowly changes the length of the rotor, so every 1024 samples it is
                // scaled back to 1. Its angle is left alone.
                if ((i & 1023) == 1023)
                    rotor /= std::abs(rotor);
            }
            // The impulse has height 1, so the size of the sum is the gain itself and needs no
            // scaling.
            EXPECT_NEAR(20 * std::log10(std::abs(sum)), expected, 0.01) << f << " Hz at " << rate << " Hz";
        }
    }
}

// One channel alone, channels side by side, planar or interleaved, in one
// block or in ragged ones: the same samples.
TEST(DspProcessor, LayoutsAndBlockSizesAgree)
{
    const SectionSet set = Design(Busy(), 48000);
    constexpr int Frames = 3000;
    for (int channels : { 1, 2, 3, 5 }) {
        std::vector<std::vector<float>> planar;
        // Every channel gets its own seed. With equal noise in all of them, swapped or mixed
        // channels would go unnoticed.
        for (int c = 0; c < channels; ++c)
            planar.push_back(Noise(Frames, static_cast<unsigned>(c + 1)));
        // The copy has to be taken now, and the interleaved samples too, before the planar run
        // below overwrites its input.
        std::vector<std::vector<float>> alone = planar;
        for (auto& channel : alone) {
            float* data = channel.data();
            // A new processor for each channel, so no filter state passes from one to the next.
            // The temporary lives until the call has ended.
            Running(set, 1)->ProcessPlanar(&data, 1, Frames);
        }
        std::vector<float> interleaved(static_cast<size_t>(Frames * channels));
        for (int n = 0; n < Frames; ++n) {
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<size_t>(n * channels + c)] = planar[static_cast<size_t>(c)][static_cast<size_t>(n)];
        }
        auto planarProcessor = Running(set, channels);
        std::vector<float*> pointers;
        for (auto& channel : planar)
            pointers.push_back(channel.data());
        ASSERT_TRUE(planarProcessor->ProcessPlanar(pointers.data(), channels, Frames));
        auto interleavedProcessor = Running(set, channels);
        // The pattern adds up to 573 frames. Five rounds make 2865, then 1, 7 and 64 follow, and
        // the block of 500 is cut to the remaining 63 to end at 3000.
        const int blocks[] = { 1, 7, 64, 500, 1 };
        int done = 0;
        for (int i = 0; done < Frames; i = (i + 1) % 5) {
            const int frames = std::min(blocks[i], Frames - done);
            // Frames are counted per channel, so the position in the interleaved samples is the
            // frame number times the channel count.
            ASSERT_TRUE(interleavedProcessor->ProcessInterleaved(interleaved.data() + done * channels, channels, frames));
            done += frames;
        }
        for (int c = 0; c < channels; ++c) {
            for (int n = 0; n < Frames; ++n) {
                const float expected = alone[static_cast<size_t>(c)][static_cast<size_t>(n)];
                // Exact equality is intended: the number of channels, the layout and the block
                // borders must not alter even the rounding.
                ASSERT_EQ(planar[static_cast<size_t>(c)][static_cast<size_t>(n)], expected) << channels << " channels, channel " << c << ", frame " << n;
                ASSERT_EQ(interleaved[static_cast<size_t>(n * channels + c)], expected) << channels << " channels, channel " << c << ", frame " << n;
            }
        }
    }
}

// A change while a tone plays glides in: no sample-to-sample step larger
// than the louder of the steady tones before and after, and the new response
// in full within 10 ms.
TEST(DspProcessor, ChangesGlideWithoutClicks)
{
    struct Case {
        const char* name;
        double toneHz;
        std::function<void(EqualizerDescription&)> change;
    };
    // Each change is applied to a copy of the starting description, a single bell at 0 dB that
    // leaves the tone as it is. Three of the tones sit on the band being changed, where the level
    // moves most; the fourth lies far below the new high-pass and fades away.
    const Case cases[] = {
        { "boost at the tone", 1000, [](EqualizerDescription& d) { d.bands[0] = { 1000, 1, 18, BandType::Peaking }; } },
        { "cut at the tone", 1000, [](EqualizerDescription& d) { d.bands[0] = { 1000, 1, -18, BandType::Peaking }; } },
        { "high-pass switched on", 100, [](EqualizerDescription& d) { d.edges[1] = { 2000, true, 6 }; } },
        { "band added", 3000, [](EqualizerDescription& d) { d.bandCount = 2, d.bands[1] = { 3000, 4, 12, BandType::Peaking }; } },
    };
    constexpr double Rate = 48000;
    constexpr int Frames = 4800;  // 100 ms
    for (const Case& c : cases) {
        EqualizerDescription before;
        before.bandCount = 1;
        before.bands[0] = { 1000, 1, 0, BandType::Peaking };
        EqualizerDescription after = before;
        c.change(after);
        std::vector<float> tone(Frames);
        for (int n = 0; n < Frames; ++n)
            tone[static_cast<size_t>(n)] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * c.toneHz * n / Rate));

        // Plays the tone through the first set and, if a second is given, publishes it at the
        // half. The null case is split into the same blocks, so the runs differ only by the
        // change.
        auto run = [&](const EqualizerDescription& first, const EqualizerDescription* second) {
            std::vector<float> out = tone;
            auto processor = Running(Design(first, Rate), 1);
            float* data = out.data();
            processor->ProcessPlanar(&data, 1, Frames / 2);
            if (second)
                processor->Publish(Design(*second, Rate));
            data += Frames / 2;
            // 2400 frames make exactly 75 blocks of 32, so no shorter last block is needed. The
            // glide thus stretches over many calls and has to carry on from one to the next.
            for (int done = 0; done < Frames / 2; done += 32, data += 32)
                processor->ProcessPlanar(&data, 1, 32);
            return out;
        };
        const std::vector<float> glided = run(before, &after);
        const std::vector<float> steadyBefore = run(before, nullptr);
        const std::vector<float> steadyAfter = run(after, nullptr);
        auto largestStep = [](const std::vector<float>& samples, int from, int to) {
            float largest = 0;
            for (int n = from + 1; n < to; ++n)
                largest = std::max(largest, std::fabs(samples[static_cast<size_t>(n)] - samples[static_cast<size_t>(n - 1)]));
            return largest;
        };
        // The steady runs are measured from frame 1200, 25 ms in, to leave out the filters' own
        // start, which could raise the bound and hide a click.
        const float bound = std::max(largestStep(steadyBefore, Frames / 4, Frames), largestStep(steadyAfter, Frames / 4, Frames));
        // Starting one frame before the half includes the step from the last old sample to the
        // first one after the change, where an abrupt switch would show.
        EXPECT_LE(largestStep(glided, Frames / 2 - 1, Frames), bound * 1.05f) << c.name;
        // 10 ms after the change, and a few more for the filter to settle.
        for (int n = Frames / 2 + 960; n < Frames; ++n)
            ASSERT_NEAR(glided[static_cast<size_t>(n)], steadyAfter[static_cast<size_t>(n)], 0.002) << c.name << " at frame " << n;
    }
}

// A section without a direct path (b0 = 0) cannot be normalized; the set
// runs unnormalized and still filters exactly.
TEST(DspProcessor, SectionsWithoutADirectPathRunToo)
{
    // Filled by hand instead of by Design. Slots 1 and 2 stay inactive between the two sections,
    // so the processor also has to pass over a gap.
    SectionSet set;
    set.active[0] = true;
    // The order is b0, b1, b2, a1, a2. With b1 alone at 1 each output is the previous input, which
    // makes the result easy to predict.
    set.sections[0] = { 0, 1, 0, 0, 0 };  // one sample of delay
    set.active[3] = true;
    set.sections[3] = Design(Busy(), 48000).sections[1];
    auto delayed = Running(set, 1);
    // The same set without the delay. The other section does not change over time, so delaying
    // before it must equal delaying after it: sample n of one run is sample n - 1 of the other.
    set.active[0] = false;
    auto direct = Running(set, 1);
    std::vector<float> input = Noise(1000, 5), a = input, b = input;
    float* pa = a.data();
    float* pb = b.data();
    delayed->ProcessPlanar(&pa, 1, 1000);
    direct->ProcessPlanar(&pb, 1, 1000);
    // Nothing has entered the second section yet, so the first sample must be exactly zero.
    EXPECT_EQ(a[0], 0.0f);
    for (size_t n = 1; n < 1000; ++n)
        ASSERT_NEAR(a[n], b[n - 1], 1e-6) << n;
}

TEST(DspProcessor, SilenceDecaysToExactZero)
{
    auto processor = Running(Design(Busy(), 48000), 2);
    // Four seconds of two interleaved channels, silent but for the first frame, which holds 1 on
    // one channel and -1 on the other.
    std::vector<float> audio(2 * 48000 * 4, 0.0f);
    audio[0] = 1;
    audio[1] = -1;
    ASSERT_TRUE(processor->ProcessInterleaved(audio.data(), 2, 48000 * 4));
    // A decaying recursive filter passes through the subnormal numbers, which many processors
    // calculate with far more slowly. The output must go to zero without showing any.
    for (float sample : audio)
        ASSERT_NE(std::fpclassify(sample), FP_SUBNORMAL);
    // The last second is silence, not a decaying tail.
    for (size_t i = audio.size() - 2 * 48000; i < audio.size(); ++i)
        ASSERT_EQ(audio[i], 0.0f) << i;
}

// A NaN that entered a recursive filter's state would feed back and turn every later sample into
// NaN. The stream has to recover from it without a Reset.
TEST(DspProcessor, ANonFiniteSampleDoesNotSilenceTheStream)
{
    auto processor = Running(Design(Busy(), 48000), 1);
    std::vector<float> audio = Noise(4800, 7);
    audio[100] = std::numeric_limits<float>::quiet_NaN();
    float* data = audio.data();
    processor->ProcessPlanar(&data, 1, 4800);
    // Checked from 900 samples after the bad one, which leaves the processor time to recover. What
    // comes out in between is not tested.
    for (size_t i = 1000; i < audio.size(); ++i)
        ASSERT_TRUE(std::isfinite(audio[i])) << i;
}

TEST(DspProcessor, RefusesChannelCountsItWasNotMadeFor)
{
    // A processor for no channels is refused by an exception, a wrong call on an existing one only
    // by a false result.
    EXPECT_THROW(Processor(0), std::invalid_argument);
    Processor processor(2);
    std::vector<float> audio(30, 0.5f);
    float* pointers[3] = { audio.data(), audio.data() + 10, audio.data() + 20 };
    // Three channels for a processor made for two, then no channels, then a negative frame count.
    // A refusal must happen before any sample is written, which the unchanged 0.5 values below
    // show.
    EXPECT_FALSE(processor.ProcessPlanar(pointers, 3, 10));
    EXPECT_FALSE(processor.ProcessInterleaved(audio.data(), 0, 10));
    EXPECT_FALSE(processor.ProcessInterleaved(audio.data(), 2, -1));
    EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](float s) { return s == 0.5f; }));
}

TEST(DspProcessor, ProcessingAllocatesNothing)
{
    Processor processor(8);
    Designer designer;
    EqualizerDescription description = Busy();
    std::vector<float> audio = Noise(8 * 1024, 3);
    // Read after the processor, the designer and the audio have been built, since those may
    // allocate. The loop holds no assertions, because their own allocations would be counted as
    // well.
    const uint64_t before = vandrel::testing::AllocationCount();
    for (int block = 0; block < 50; ++block) {
        // A new gain in every block forces a redesign and a new set each time, so designing,
        // publishing and gliding are covered along with plain filtering.
        description.bands[1].gainDb = block % 12;
        processor.Publish(designer.Update(description, 48000));
        processor.ProcessInterleaved(audio.data(), 8, 1024);
    }
    EXPECT_EQ(vandrel::testing::AllocationCount(), before);
}

// Sets published from another thread while blocks run: every block sees a
// whole set (the output stays finite and bounded).
TEST(DspProcessor, PublishingWhileProcessing)
{
    Processor processor(2);
    std::atomic<bool> done { false };
    // Publishes as fast as it can, without waiting for the blocks, so sets may arrive at any point
    // of one or several times between two. The designer belongs to this thread alone; only the
    // processor and the flag are shared.
    std::thread publisher([&] {
        Designer designer;
        EqualizerDescription description = Busy();
        for (int i = 0; !done.load(); ++i) {
            description.bands[3].gainDb = (i % 25) - 12;
            processor.Publish(designer.Update(description, 48000));
        }
    });
    std::vector<float> audio = Noise(2 * 256, 11);
    for (int block = 0; block < 2000; ++block) {
        // Each block filters a fresh copy. Filtering the same buffer again would boost it over and
        // over until the bound meant nothing.
        std::vector<float> copy = audio;
        processor.ProcessInterleaved(copy.data(), 2, 256);
        // A NaN fails this too, because comparing it gives false. Coefficients mixed from two sets
        // could make the output grow without limit.
        for (float sample : copy)
            ASSERT_LT(std::fabs(sample), 100.0f);
    }
    // The flag has to be set before joining, as the publisher loops until it sees it.
    done = true;
    publisher.join();
}

}

namespace {

// One band alone, so a failing case can be blamed on its values; frequency, Q, gain in dB and type
// as in the description.
EqualizerDescription OneBand(double f, double q, double gain, BandType type)
{
    EqualizerDescription description;
    description.bandCount = 1;
    description.bands[0] = { f, q, gain, type };
    return description;
}

// Edge 0 is the low-pass and 1 the high-pass; code is the slope code.
EqualizerDescription OneEdge(int edge, double f, int code)
{
    EqualizerDescription description;
    description.edges[static_cast<size_t>(edge)] = { f, true, code };
    return description;
}

// The largest pole and the zero nearest the unit circle of a section.
std::array<double, 2> RootRadii(double q0, double q1, double q2)
{
    // The roots of q0 z² + q1 z + q2 by the quadratic formula. The root is taken in complex
    // numbers, so a negative discriminant gives a conjugate pair of equal radius instead of NaN.
    // For 1, -1.8 and 0.81 both radii are 0.9. q0 must not be zero.
    const std::complex<double> root = std::sqrt(std::complex<double>(q1 * q1 - 4 * q0 * q2));
    return { std::abs((-q1 + root) / (2 * q0)), std::abs((-q1 - root) / (2 * q0)) };
}

struct Ringing {
    const char* name;
    double rate;
    EqualizerDescription description;
};

// The longest any of a description's analog sections may ring.
double RingOut(const EqualizerDescription& description)
{
    // The longest time counts, not the sum over the sections. Empty slots are skipped, and with
    // none filled the result is 0.
    double seconds = 0;
    for (const auto& analog : AnalogSections(description)) {
        if (analog)
            seconds = std::max(seconds, RingOutSeconds(*analog));
    }
    return seconds;
}

// Every setting the description check accepts, the reproducers first: no
// pole within 1e-6 of the unit circle, no zero on it but a high-pass
// section's at DC, and an impulse below -120 dB within a second, or as long
// as the curve's own resonance rings (up to ten seconds).
TEST(DspProcessor, ImpulsesDieAwayNoSlowerThanTheCurve)
{
    // The fixed cases combine high Q, large gains and frequencies at either end of the range with
    // different rates. They stand before the random ones so that cases[0] below is always the high
    // shelf.
    std::vector<Ringing> cases = {
        { "high shelf 17504.9 Hz Q 12 +6 dB", 44100, OneBand(17504.9, 12, 6, BandType::HighShelf) },
        { "low shelf 11368 Hz Q 20 -24 dB", 48000, OneBand(11368, 20, -24, BandType::LowShelf) },
        { "low shelf 0.01 Hz Q 100 +30 dB", 96000, OneBand(0.01, 100, 30, BandType::LowShelf) },
        { "bell 20 Hz Q 20 +24 dB", 48000, OneBand(20, 20, 24, BandType::Peaking) },
        { "bell 20 Hz Q 20 -6 dB", 48000, OneBand(20, 20, -6, BandType::Peaking) },
        { "low shelf 30 Hz Q 15 -12 dB", 44100, OneBand(30, 15, -12, BandType::LowShelf) },
        { "bell 20 Hz Q 100 +60 dB", 384000, OneBand(20, 100, 60, BandType::Peaking) },
        { "bell 0.01 Hz Q 100 -60 dB", 8000, OneBand(0.01, 100, -60, BandType::Peaking) },
        { "high shelf 1 MHz Q 100 +60 dB", 44100, OneBand(1e6, 100, 60, BandType::HighShelf) },
        { "low-pass 0.01 Hz slope code 6", 48000, OneEdge(0, 0.01, 6) },
        { "high-pass 0.01 Hz slope code 8", 48000, OneEdge(1, 0.01, 8) },
        { "high-pass 1 MHz slope code 6", 8000, OneEdge(1, 1e6, 6) },
    };
    // A fixed seed repeats the same random cases from run to run, so a failure can be looked into
    // again.
    std::mt19937 generator(23);
    std::uniform_real_distribution<double> unit(0, 1);
    const double rates[] = { 8000, 44100, 48000, 96000 };
    for (int i = 0; i < 60; ++i) {
        const double rate = rates[generator() % 4];
        // Spread evenly on a logarithmic scale from 0.01 Hz to 1 MHz: a draw of 0.5 gives 100 Hz.
        // An even spread in Hz would hardly ever try a low frequency.
        const double f = 0.01 * std::pow(1e8, unit(generator));
        // Every fourth case is an edge, fifteen of the sixty, with slope codes 0 to 8. The others
        // are bands with a Q from 0.01 to 100 and a gain within ±60 dB.
        if (i % 4 == 3)
            cases.push_back({ "random edge", rate, OneEdge(static_cast<int>(generator() % 2), f, static_cast<int>(generator() % 9)) });
        else
            cases.push_back({ "random band", rate, OneBand(f, 0.01 * std::pow(1e4, unit(generator)), -60 + 120 * unit(generator), static_cast<BandType>(generator() % 3)) });
    }
    // The pole at fs/2 belongs to no slow resonance: it rings out in a second.
    EXPECT_EQ(RingOut(cases[0].description), MinRingOutSeconds);
    for (const Ringing& c : cases) {
        // The promise covers only descriptions the check accepts, so a case it refuses is a
        // mistake in the list and ends the test.
        ASSERT_EQ(CheckDescription(c.description, c.rate), std::nullopt) << c.name;
        const double allowed = RingOut(c.description);
        ASSERT_GE(allowed, MinRingOutSeconds) << c.name;
        ASSERT_LE(allowed, MaxRingOutSeconds) << c.name;
        const SectionSet set = Design(c.description, c.rate);
        for (size_t k = 0; k < MaxSections; ++k) {
            if (!set.active[k])
                continue;
            const Coefficients& s = set.sections[k];
            // Both poles are tested, since two real ones can differ in radius. The closer a pole
            // lies to the circle, the longer its ringing lasts.
            EXPECT_LE(RootRadii(1, s.a1, s.a2)[0], 1 - 1e-6) << c.name << " slot " << k;
            EXPECT_LE(RootRadii(1, s.a1, s.a2)[1], 1 - 1e-6) << c.name << " slot " << k;
            // The high-pass sections fill the analog slots behind the bands and the low-pass
            // sections.
            const bool highPass = k >= static_cast<size_t>(MaxBands) + SectionsPerEdge && k < static_cast<size_t>(AnalogSlots);
            // Slots from AnalogSlots on hold second sections in the same order as the first, so
            // the companion of slot k is at AnalogSlots + k and the high-pass ones come last.
            const bool highPassCompanion = k >= static_cast<size_t>(AnalogSlots + MaxBands + SectionsPerEdge);
            // High-pass sections are left out because their zeros belong on the circle, at DC,
            // where they block a constant signal. A b0 of zero is left out because RootRadii
            // divides by it.
            if (s.b0 != 0 && !highPass && !highPassCompanion) {
                for (double radius : RootRadii(s.b0, s.b1, s.b2))
                    EXPECT_GE(std::fabs(radius - 1), 1e-6) << c.name << " slot " << k;
            }
        }
        auto processor = Running(set, 1);
        // The permitted time in samples, rounded up, and a tenth of a second after it in which the
        // tail is measured. For one second at 48 kHz that is 48000 and 4800 samples.
        const auto ringOut = static_cast<size_t>(std::ceil(allowed * c.rate)), tenth = static_cast<size_t>(c.rate / 10);
        std::vector<float> audio(ringOut + tenth, 0.0f);
        audio[0] = 1;
        float* data = audio.data();
        processor->ProcessPlanar(&data, 1, static_cast<int>(audio.size()));
        float tail = 0;
        for (size_t n = ringOut; n < audio.size(); ++n)
            tail = std::max(tail, std::fabs(audio[n]));
        // The impulse had height 1, so 1e-6 is -120 dB below it.
        EXPECT_LT(tail, 1e-6f) << c.name << " at " << c.rate << " Hz, allowed " << allowed << " s";
    }
}

// The two settings and the tone that plays across the switch from one to the other.
struct Change {
    const char* name;
    EqualizerDescription before, after;
    double toneHz;
};

// A change while a tone plays: the output never exceeds the louder of the
// steady tones before and after by more than 0.1 dB.
double PeakOverLouder(const Change& c, double rate)
{
    constexpr double Amplitude = 0.5;
    const SectionSet before = Design(c.before, rate), after = Design(c.after, rate);
    // The level a steady tone reaches in the louder of the two settings, taken from the
    // coefficients and not measured. With 6 dB at most it is 0.5 times 1.995, about 1.
    const double louder = Amplitude * std::pow(10.0, std::max(MagnitudeDb(before, c.toneHz), MagnitudeDb(after, c.toneHz)) / 20);
    // Long enough for both cascades' start to die away.
    const auto preRoll = static_cast<size_t>((1 + RingOut(c.before)) * rate), change = static_cast<size_t>((0.6 + RingOut(c.after)) * rate);
    std::vector<float> audio(preRoll + change);
    for (size_t n = 0; n < audio.size(); ++n)
        audio[n] = static_cast<float>(Amplitude * std::sin(2 * std::numbers::pi * c.toneHz * static_cast<double>(n) / rate));
    auto processor = Running(before, 1);
    float* data = audio.data();
    processor->ProcessPlanar(&data, 1, static_cast<int>(preRoll));
    // Publish without Reset, so the processor has to get from the old set to the new one while the
    // tone goes on.
    processor->Publish(after);
    // The new set is met by blocks of 256 samples, with a shorter last one where the length is no
    // multiple of that.
    for (size_t done = preRoll; done < audio.size(); done += 256) {
        float* block = audio.data() + done;
        processor->ProcessPlanar(&block, 1, static_cast<int>(std::min<size_t>(256, audio.size() - done)));
    }
    double peak = 0;
    // The search begins a tenth of a second before the change, when the old setting has settled,
    // and runs to the end. It cannot start before the first sample, because the pre-roll is at
    // least a second long.
    for (size_t n = preRoll - static_cast<size_t>(rate / 10); n < audio.size(); ++n)
        peak = std::max(peak, static_cast<double>(std::fabs(audio[n])));
    // Positive when the peak goes above the louder steady tone, negative when it stays below.
    return 20 * std::log10(peak / louder);
}

TEST(DspProcessor, ChangesNeverOvershoot)
{
    constexpr double Rate = 48000;
    // Chosen by hand to cover changes in the number of digital sections, an edge switched on from
    // nothing, and tones at or near a resonance, where an overshoot would be greatest.
    std::vector<Change> changes = {
        { "the reproducer: high shelf 12491.1 Hz to 26.9 Hz", OneBand(12491.1, 3.026, -2.9, BandType::HighShelf), OneBand(26.9, 1.321, 19.8, BandType::HighShelf),
            1000 },
        { "one section to two", OneBand(800, 1, 6, BandType::Peaking), OneBand(800, 0.1, 24, BandType::Peaking), 1000 },
        { "two sections to one", OneBand(800, 0.1, 24, BandType::Peaking), OneBand(800, 1, -6, BandType::Peaking), 800 },
        { "a resonant low-pass switched on", EqualizerDescription {}, OneEdge(0, 1000, 6), 1000 },
        { "a narrow boost moved onto the tone", OneBand(100, 20, 24, BandType::Peaking), OneBand(1000, 20, 24, BandType::Peaking), 1000 },
        // Resonances that ring for seconds: the new cascade must run silently
        // that long before it fades in.
        { "a slow boost turned into a slower cut", OneBand(32.8915, 19.2894, 18.8003, BandType::HighShelf), OneBand(21.0123, 9.59593, -15.3635, BandType::HighShelf),
            25.0518 },
        { "a slow resonance raised", OneBand(20.595, 10.7962, 0.2156, BandType::LowShelf), OneBand(19.2228, 14.3555, 21.6819, BandType::LowShelf), 19.5445 },
    };
    // Tenfold moves of a random band, as a drag across the graph.
    std::mt19937 generator(31);
    // Yields fractions that the loops below turn into values through powers, so that frequencies,
    // Qs and tones are spread evenly by ratio.
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 60; ++i) {
        const auto type = static_cast<BandType>(generator() % 3);
        // From 20 Hz to 2 kHz, which leaves room for the tenfold move to end at 20 kHz at most,
        // below Nyquist for the rate used here.
        const double f = 20 * std::pow(100.0, unit(generator));
        const double q = 0.4 * std::pow(50.0, unit(generator)), gain = -24 + 48 * unit(generator);
        // From 50 Hz to 10 kHz, drawn independently of the band, so the tone may lie on, beside or
        // far from either position.
        const double tone = 50 * std::pow(200.0, unit(generator));
        changes.push_back({ "random tenfold move", OneBand(f, q, gain, type), OneBand(f * 10, 0.4 * std::pow(50.0, unit(generator)), -24 + 48 * unit(generator), type), tone });
    }
    // Narrow resonances low in the band moved by up to an octave, the tone
    // between the old and new centre.
    for (int i = 0; i < 40; ++i) {
        const auto type = static_cast<BandType>(generator() % 3);
        // The exponent runs from -1 to 1, so the centre moves by anything from half to double its
        // frequency.
        const double f = 20 * std::pow(10.0, unit(generator)), moved = f * std::pow(2.0, -1 + 2 * unit(generator));
        // Divides the distance between the two centres by ratio and not by difference: halfway
        // between 100 and 200 Hz is 141 Hz. Taking the smaller one first makes it work for moves
        // in both directions.
        const double tone = std::min(f, moved) * std::pow(std::max(f, moved) / std::min(f, moved), unit(generator));
        // Q lies between 8 and 20 on both sides, narrow enough at these low frequencies to ring
        // for a long time.
        changes.push_back({ "random slow resonance moved", OneBand(f, 8 * std::pow(2.5, unit(generator)), -24 + 48 * unit(generator), type),
            OneBand(moved, 8 * std::pow(2.5, unit(generator)), -24 + 48 * unit(generator), type), tone });
    }
    for (const Change& c : changes)
        EXPECT_LE(PeakOverLouder(c, Rate), 0.1) << c.name << " (" << c.before.bands[0].frequency << " Hz to " << c.after.bands[0].frequency << " Hz, tone " << c.toneHz << " Hz)";
}

}
