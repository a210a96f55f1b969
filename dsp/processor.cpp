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
// Coefficients move once a chunk while a ramp runs; short chunks make the
// steps small enough not to be heard.
constexpr int RampChunk = 4;
constexpr double RampSeconds = 0.008;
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

}

struct Processor::Kernel {
    explicit Kernel(int pairs)
        : pairCount(pairs)
        , state(static_cast<size_t>(pairs) * MaxSections * 2, Pair {})
    {
        slotScale.fill(1);
    }

    int pairCount;
    // Pair p, slot k: state[(p * MaxSections + k) * 2 + 0 and 1].
    std::vector<Pair> state;
    std::array<Coefficients, MaxSections> current {}, start {}, target {};
    std::array<bool, MaxSections> running {}, targetActive {};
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
    int rampStep = 0, rampSteps = 0;
    float scratch = 0;

    Pair* StateOf(int pair, size_t slot) { return &state[(static_cast<size_t>(pair) * MaxSections + slot) * 2]; }

    void ClearState(size_t slot)
    {
        for (int p = 0; p < pairCount; ++p) {
            Pair* s = StateOf(p, slot);
            s[0] = Pair {};
            s[1] = Pair {};
        }
    }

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

    void Begin(const SectionSet& set, bool ramp)
    {
        if (!ramp) {
            current = set.sections;
            running = set.active;
            std::fill(state.begin(), state.end(), Pair {});
            rampSteps = 0;
            Prepare();
            return;
        }
        start = current;
        target = set.sections;
        targetActive = set.active;
        for (size_t k = 0; k < MaxSections; ++k) {
            if (targetActive[k] && !running[k]) {
                // A section that comes in grows out of a pass-through.
                start[k] = current[k] = Coefficients {};
                ClearState(k);
                running[k] = true;
            }
            if (!targetActive[k])
                target[k] = Coefficients {};
        }
        const double rampFrames = RampSeconds * set.sampleRate;
        rampSteps = std::max(1, static_cast<int>(std::clamp(rampFrames / RampChunk, 1.0, 1e4)));
        rampStep = 0;
    }

    // Moves the coefficients one step along the ramp (linear in each
    // coefficient, which keeps the poles inside the stable triangle).
    void Advance()
    {
        ++rampStep;
        const double t = static_cast<double>(rampStep) / rampSteps;
        if (rampStep >= rampSteps) {
            current = target;
            running = targetActive;
            rampSteps = 0;
        } else {
            for (size_t k = 0; k < MaxSections; ++k) {
                const Coefficients &from = start[k], &to = target[k];
                current[k] = { from.b0 + (to.b0 - from.b0) * t, from.b1 + (to.b1 - from.b1) * t, from.b2 + (to.b2 - from.b2) * t,
                    from.a1 + (to.a1 - from.a1) * t, from.a2 + (to.a2 - from.a2) * t };
            }
        }
        Prepare();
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

void Processor::TakePublished(bool ramp)
{
    if (!(m_sharedSlot.load(std::memory_order_acquire) & Fresh))
        return;
    m_readSlot = m_sharedSlot.exchange(m_readSlot, std::memory_order_acq_rel) & SlotMask;
    m_kernel->Begin(m_slots[static_cast<size_t>(m_readSlot)], ramp);
}

void Processor::Reset()
{
    TakePublished(false);
    m_kernel->Begin(m_slots[static_cast<size_t>(m_readSlot)], false);
}

template<class Access>
void Processor::Run(Access& access, int channelCount, int frames)
{
    DenormalGuard guard;
    TakePublished(true);
    Kernel& kernel = *m_kernel;
    const int pairs = (channelCount + 1) / 2;
    for (int done = 0; done < frames;) {
        const bool ramping = kernel.rampSteps > 0;
        if (ramping)
            kernel.Advance();
        const int chunk = std::min(ramping ? RampChunk : SteadyChunk, frames - done);
        for (int p = 0; p < pairs; ++p)
            kernel.RunPair(p, access.At(p, done), chunk);
        kernel.FlushState();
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
