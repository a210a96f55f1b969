#include "vandrel/Dsp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace vandrel::dsp {

namespace {

// Two channels in one vector: stereo runs both through the cascade at once.
using Pair = double __attribute__((vector_size(16)));

constexpr int SteadyChunk = 64;
// A change fades in over 8 ms, after the new cascade has run silently until
// its start has died away, but no longer than MaxSilentSeconds: waiting as
// long as the slowest resonance rings (up to seconds) would leave a drag
// unheard.
constexpr double FadeSeconds = 0.008;
constexpr double MaxWarmSeconds = MaxSilentSeconds;
// State below this is silence (in the units of the section's true output):
// it is set to zero at the end of every chunk, long before it could decay
// into the denormal range.
constexpr double StateFloor = 1e-25;
constexpr double StateCeiling = 1e300;
constexpr double LargestFloat = 3.4028234663852886e38;
constexpr int MaxChannelsAllowed = 1024;
constexpr int Fresh = 4;
constexpr int SlotMask = 3;

struct PairCoefficients {
    Pair b0, b1, b2, a1, a2;
};

Pair Broadcast(double value) { return Pair { value, value }; }

// Where the CPU has them, flush-to-zero and denormals-are-zero while a block
// runs; the state flush covers other CPUs.
class DenormalGuard {
public:
#if defined(__SSE2__)
    DenormalGuard()
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(m_saved | 0x8040);
    }
    ~DenormalGuard() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

// Narrows to float without overflowing; NaN stays NaN.
float ToFloat(double value)
{
    if (value > LargestFloat)
        value = LargestFloat;
    else if (value < -LargestFloat)
        value = -LargestFloat;
    return static_cast<float>(value);
}

// Where one pair of channels lives: two lanes with their strides. An odd
// channel count leaves the last pair's second lane on a scratch sample.
struct Lanes {
    float* first;
    float* second;
    std::ptrdiff_t firstStride;
    std::ptrdiff_t secondStride;
};

struct PlanarAccess {
    float* const* channels;
    int channelCount;
    float* scratch;

    Lanes At(int pair, int frame) const
    {
        const int left = 2 * pair, right = left + 1;
        if (right < channelCount)
            return { channels[left] + frame, channels[right] + frame, 1, 1 };
        return { channels[left] + frame, scratch, 1, 0 };
    }
};

struct InterleavedAccess {
    float* samples;
    int channelCount;
    float* scratch;

    Lanes At(int pair, int frame) const
    {
        float* base = samples + static_cast<std::ptrdiff_t>(frame) * channelCount + 2 * pair;
        if (2 * pair + 1 < channelCount)
            return { base, base + 1, channelCount, channelCount };
        return { base, scratch, channelCount, 0 };
    }
};

// One cascade with its filter state: the running set, or the next one while
// a change crossfades into it.
struct Bank {
    explicit Bank(int pairs)
        : pairCount(pairs)
        , state(static_cast<size_t>(pairs) * MaxSections * 2, Pair {})
    {
        slotScale.fill(1);
    }

    int pairCount;
    // Pair p, slot k: state[(p * MaxSections + k) * 2 + 0 and 1].
    std::vector<Pair> state;
    std::array<Coefficients, MaxSections> current {};
    std::array<bool, MaxSections> running {};
    // The running sections in slot order, as the inner loop reads them.
    std::array<PairCoefficients, MaxSections> prepared {};
    std::array<int, MaxSections> preparedSlot {};
    int preparedCount = 0;
    // Normalized, each section's numerator is divided by its b0 and the
    // product of the b0s multiplies the output once: the chain from one
    // section to the next is then one addition instead of a multiplication
    // and an addition, which is what bounds the speed. A slot's state is kept
    // divided by the product of the b0s up to it (slotScale); the flush
    // bounds follow that scale.
    bool normalized = false;
    double outputGain = 1;
    std::array<double, MaxSections> slotScale {};
    std::array<double, MaxSections> preparedFloor {}, preparedCeiling {};

    Pair* StateOf(int pair, size_t slot) { return &state[(static_cast<size_t>(pair) * MaxSections + slot) * 2]; }

    void Rescale(size_t slot, double scale)
    {
        if (slotScale[slot] == scale)
            return;
        const Pair factor = Broadcast(slotScale[slot] / scale);
        for (int p = 0; p < pairCount; ++p) {
            Pair* s = StateOf(p, slot);
            s[0] *= factor;
            s[1] *= factor;
        }
        slotScale[slot] = scale;
    }

    void Prepare()
    {
        // Normalizing needs every b0 and their running product well inside
        // the range of doubles; a set that is not gets the plain kernel.
        normalized = true;
        double product = 1;
        for (size_t k = 0; k < MaxSections; ++k) {
            if (!running[k])
                continue;
            product *= current[k].b0;
            if (!(std::fabs(current[k].b0) >= 1e-100 && std::fabs(product) >= 1e-250 && std::fabs(product) <= 1e250))
                normalized = false;
        }
        preparedCount = 0;
        product = 1;
        for (size_t k = 0; k < MaxSections; ++k) {
            if (!running[k])
                continue;
            const Coefficients& c = current[k];
            const auto i = static_cast<size_t>(preparedCount++);
            double scale = 1;
            if (normalized) {
                product *= c.b0;
                scale = product;
                prepared[i] = { Broadcast(1), Broadcast(c.b1 / c.b0), Broadcast(c.b2 / c.b0), Broadcast(c.a1), Broadcast(c.a2) };
            } else {
                prepared[i] = { Broadcast(c.b0), Broadcast(c.b1), Broadcast(c.b2), Broadcast(c.a1), Broadcast(c.a2) };
            }
            Rescale(k, scale);
            preparedSlot[i] = static_cast<int>(k);
            preparedFloor[i] = StateFloor / std::fabs(scale);
            preparedCeiling[i] = StateCeiling / std::fabs(scale);
        }
        outputGain = normalized ? product : 1;
    }

    void Load(const SectionSet& set)
    {
        current = set.sections;
        running = set.active;
        std::fill(state.begin(), state.end(), Pair {});
        slotScale.fill(1);
        Prepare();
    }

    // One frame of one pair through the cascade.
    template<bool Normalized>
    Pair Step(Pair* pairState, Pair x) const
    {
        for (int i = 0; i < preparedCount; ++i) {
            const PairCoefficients& c = prepared[static_cast<size_t>(i)];
            Pair* s = pairState + 2 * preparedSlot[static_cast<size_t>(i)];
            const Pair y = Normalized ? x + s[0] : c.b0 * x + s[0];
            s[0] = c.b1 * x - c.a1 * y + s[1];
            s[1] = c.b2 * x - c.a2 * y;
            x = y;
        }
        return x * Broadcast(outputGain);
    }

    template<bool Normalized>
    void RunPairWith(int pair, const Lanes& lanes, int frames)
    {
        Pair* pairState = StateOf(pair, 0);
        const int count = preparedCount;
        const Pair gain = Broadcast(outputGain);
        for (int n = 0; n < frames; ++n) {
            float& first = lanes.first[n * lanes.firstStride];
            float& second = lanes.second[n * lanes.secondStride];
            Pair x = { first, second };
            for (int i = 0; i < count; ++i) {
                const PairCoefficients& c = prepared[static_cast<size_t>(i)];
                Pair* s = pairState + 2 * preparedSlot[static_cast<size_t>(i)];
                const Pair y = Normalized ? x + s[0] : c.b0 * x + s[0];
                s[0] = c.b1 * x - c.a1 * y + s[1];
                s[1] = c.b2 * x - c.a2 * y;
                x = y;
            }
            x *= gain;
            first = ToFloat(x[0]);
            second = ToFloat(x[1]);
        }
    }

    void RunPair(int pair, const Lanes& lanes, int frames)
    {
        if (normalized)
            RunPairWith<true>(pair, lanes, frames);
        else
            RunPairWith<false>(pair, lanes, frames);
    }

    // frames samples of one pair from input to output (may be the same).
    void RunPairBuffer(int pair, const Pair* input, Pair* output, int frames)
    {
        Pair* pairState = StateOf(pair, 0);
        for (int n = 0; n < frames; ++n)
            output[n] = normalized ? Step<true>(pairState, input[n]) : Step<false>(pairState, input[n]);
    }

    // Vanishing state becomes zero; state that a non-finite input poisoned
    // is cleared too, so one bad sample does not silence the stream.
    void FlushState()
    {
        for (int p = 0; p < pairCount; ++p) {
            for (int i = 0; i < preparedCount; ++i) {
                const auto index = static_cast<size_t>(i);
                Pair* s = StateOf(p, static_cast<size_t>(preparedSlot[index]));
                for (int j = 0; j < 2; ++j) {
                    for (int lane = 0; lane < 2; ++lane) {
                        const double magnitude = std::fabs(s[j][lane]);
                        if (!(magnitude >= preparedFloor[index] && magnitude <= preparedCeiling[index]))
                            s[j][lane] = 0;
                    }
                }
            }
        }
    }
};

// The larger magnitude of the poles of 1 + a1 z^-1 + a2 z^-2.
double PoleRadius(const Coefficients& c)
{
    const double discriminant = c.a1 * c.a1 - 4 * c.a2;
    if (discriminant < 0)
        return std::sqrt(std::max(c.a2, 0.0));
    return (std::fabs(c.a1) + std::sqrt(discriminant)) / 2;
}

bool SameSection(const Coefficients& a, const Coefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

}

// A change runs the new cascade beside the old one on the same input: first
// silently, until what its changed sections started with has died away,
// then crossfaded in linearly. Both are then steady responses to the same
// input, so the mix is never louder than the louder of them: no overshoot,
// whatever the coefficients, and a section may come, go or split in two.
struct Processor::Kernel {
    explicit Kernel(int pairs)
        : banks { Bank(pairs), Bank(pairs) }
    {
    }

    std::array<Bank, 2> banks;
    int live = 0;
    // Frames left before the fade, and of the fade.
    int warmLeft = 0, fadeLeft = 0, fadeFrames = 0;
    bool changing = false;
    float scratch = 0;

    Bank& Live() { return banks[static_cast<size_t>(live)]; }
    Bank& Next() { return banks[static_cast<size_t>(1 - live)]; }

    void Begin(const SectionSet& set, bool crossfade)
    {
        if (!crossfade) {
            changing = false;
            Live().Load(set);
            return;
        }
        Bank& from = Live();
        Bank& to = Next();
        // The new cascade starts from the old one's state, slot by slot, so
        // a section that did not change carries on exactly.
        std::copy(from.state.begin(), from.state.end(), to.state.begin());
        to.slotScale = from.slotScale;
        to.current = set.sections;
        to.running = set.active;
        double slowest = 0;
        bool changed = false;
        for (size_t k = 0; k < MaxSections; ++k) {
            const bool same = from.running[k] == set.active[k] && (!set.active[k] || SameSection(from.current[k], set.sections[k]));
            if (same)
                continue;
            changed = true;
            if (set.active[k])
                slowest = std::max(slowest, PoleRadius(set.sections[k]));
        }
        if (!changed)
            return;
        to.Prepare();
        // Until the changed sections' start has died away by 80 dB, at most
        // MaxWarmSeconds.
        double warm = 0;
        if (slowest > 0 && slowest < 1)
            warm = std::log(1e-4) / std::log(slowest);
        else if (slowest >= 1)
            warm = MaxWarmSeconds * set.sampleRate;
        warmLeft = static_cast<int>(std::clamp(warm, 0.0, MaxWarmSeconds * set.sampleRate));
        fadeFrames = std::max(1, static_cast<int>(std::clamp(FadeSeconds * set.sampleRate, 1.0, 1e6)));
        fadeLeft = fadeFrames;
        changing = true;
    }

    void Finish()
    {
        live = 1 - live;
        changing = false;
    }
};

namespace {

// Samples of one pair of lanes in and out of a Pair buffer.
void Gather(const Lanes& lanes, Pair* out, int frames)
{
    for (int n = 0; n < frames; ++n)
        out[n] = Pair { lanes.first[n * lanes.firstStride], lanes.second[n * lanes.secondStride] };
}

void Scatter(const Pair* in, const Lanes& lanes, int frames)
{
    for (int n = 0; n < frames; ++n) {
        lanes.first[n * lanes.firstStride] = ToFloat(in[n][0]);
        lanes.second[n * lanes.secondStride] = ToFloat(in[n][1]);
    }
}

}

Processor::Processor(int maxChannels)
    : m_maxChannels(maxChannels)
{
    if (maxChannels < 1 || maxChannels > MaxChannelsAllowed)
        throw std::invalid_argument("a processor takes 1 to " + std::to_string(MaxChannelsAllowed) + " channels, not " + std::to_string(maxChannels));
    m_kernel = std::make_unique<Kernel>((maxChannels + 1) / 2);
    m_kernel->Begin(m_slots[static_cast<size_t>(m_readSlot)], false);
}

Processor::~Processor() = default;

void Processor::Publish(const SectionSet& set)
{
    m_slots[static_cast<size_t>(m_writeSlot)] = set;
    m_writeSlot = m_sharedSlot.exchange(m_writeSlot | Fresh, std::memory_order_acq_rel) & SlotMask;
}

void Processor::TakePublished(bool crossfade)
{
    if (!(m_sharedSlot.load(std::memory_order_acquire) & Fresh))
        return;
    m_readSlot = m_sharedSlot.exchange(m_readSlot, std::memory_order_acq_rel) & SlotMask;
    m_kernel->Begin(m_slots[static_cast<size_t>(m_readSlot)], crossfade);
}

void Processor::Reset()
{
    TakePublished(false);
    m_kernel->Begin(m_slots[static_cast<size_t>(m_readSlot)], false);
}

template<class Access>
void Processor::Run(Access& access, int channelCount, int frames)
{
    [[maybe_unused]] DenormalGuard guard;
    Kernel& kernel = *m_kernel;
    // A set published during a change waits for it to end (the newest wins).
    if (!kernel.changing)
        TakePublished(true);
    const int pairs = (channelCount + 1) / 2;
    for (int done = 0; done < frames;) {
        if (!kernel.changing) {
            const int chunk = std::min(SteadyChunk, frames - done);
            for (int p = 0; p < pairs; ++p)
                kernel.Live().RunPair(p, access.At(p, done), chunk);
            kernel.Live().FlushState();
            done += chunk;
            continue;
        }
        const int warming = kernel.warmLeft > 0;
        const int chunk = std::min({ SteadyChunk, frames - done, warming ? kernel.warmLeft : kernel.fadeLeft });
        std::array<Pair, SteadyChunk> input, old, fresh;
        for (int p = 0; p < pairs; ++p) {
            const Lanes lanes = access.At(p, done);
            Gather(lanes, input.data(), chunk);
            kernel.Live().RunPairBuffer(p, input.data(), old.data(), chunk);
            kernel.Next().RunPairBuffer(p, input.data(), fresh.data(), chunk);
            if (!warming) {
                // Linear in the amplitude: never above the louder of the two.
                const int faded = kernel.fadeFrames - kernel.fadeLeft;
                for (int n = 0; n < chunk; ++n) {
                    const double t = static_cast<double>(faded + n + 1) / kernel.fadeFrames;
                    old[static_cast<size_t>(n)] = old[static_cast<size_t>(n)] * Broadcast(1 - t) + fresh[static_cast<size_t>(n)] * Broadcast(t);
                }
            }
            Scatter(old.data(), lanes, chunk);
        }
        kernel.Live().FlushState();
        kernel.Next().FlushState();
        if (warming)
            kernel.warmLeft -= chunk;
        else
            kernel.fadeLeft -= chunk;
        if (!warming && kernel.fadeLeft <= 0) {
            kernel.Finish();
            TakePublished(true);
        }
        done += chunk;
    }
}

bool Processor::ProcessPlanar(float* const* channels, int channelCount, int frames)
{
    if (channelCount < 1 || channelCount > m_maxChannels || frames < 0 || channels == nullptr)
        return false;
    PlanarAccess access { channels, channelCount, &m_kernel->scratch };
    Run(access, channelCount, frames);
    return true;
}

bool Processor::ProcessInterleaved(float* samples, int channelCount, int frames)
{
    if (channelCount < 1 || channelCount > m_maxChannels || frames < 0 || samples == nullptr)
        return false;
    InterleavedAccess access { samples, channelCount, &m_kernel->scratch };
    Run(access, channelCount, frames);
    return true;
}

}
