#pragma once

// Audio filters that sound like the curve the control draws: an equalizer
// description, its check, the design of digital second-order sections whose
// magnitude follows the analog sections of the curve, and a real-time-safe
// processor that runs them. No dependency on the control or on any toolkit.

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace vandrel::dsp {

constexpr int MaxBands = 16;
constexpr int EdgeCount = 2;  // 0 the low-pass, 1 the high-pass
constexpr int SectionsPerEdge = 4;
// Fixed slots: band b in slot b, section k of edge e in slot MaxBands + 4e + k,
// so a section keeps its slot when others change. An analog section that one
// digital section cannot follow gets a second one, AnalogSlots further on.
constexpr int AnalogSlots = MaxBands + EdgeCount * SectionsPerEdge;
constexpr int MaxSections = 2 * AnalogSlots;

constexpr double MinSampleRate = 8000;
constexpr double MaxSampleRate = 384000;
constexpr double MinFrequency = 0.01;
constexpr double MaxFrequency = 1e6;
constexpr double MaxQ = 100;
constexpr double MaxGainDb = 60;

enum class BandType {
    Peaking = 0,
    HighShelf = 1,
    LowShelf = 2,
};

struct Band {
    double frequency = 1000;
    double q = 1;
    double gainDb = 0;
    BandType type = BandType::Peaking;
    // A band that is off passes the audio unchanged (a flat section in its
    // slot, so switching it keeps the other sections' state); its values
    // stay and are still checked.
    bool enabled = true;
};

struct Edge {
    double cutoff = 1000;
    bool enabled = false;
    int slopeCode = 0;  // an alignment of vandrel/EdgeAlignments.h, 0..8
};

struct EqualizerDescription {
    int bandCount = 0;
    std::array<Band, MaxBands> bands {};
    std::array<Edge, EdgeCount> edges {};
};

// Why the description cannot be designed at this sample rate, or nothing.
// Frequencies outside 0.01 Hz..1 MHz (non-finite, non-positive), Q <= 0 or above MaxQ, gains beyond
// +-MaxGainDb, unknown type or slope codes and rates outside 8..384 kHz fail.
std::optional<std::string> CheckDescription(const EqualizerDescription&, double sampleRate);

// One analog section of the curve. amplitude is 10^(gain / 40), as the curve
// computes it; low- and high-pass sections ignore it.
enum class SectionKind {
    Peaking,
    HighShelf,
    LowShelf,
    LowPass,
    HighPass,
};

struct AnalogSection {
    SectionKind kind = SectionKind::Peaking;
    double frequency = 1000;
    double q = 1;
    double amplitude = 1;
    // Below this level the section is fitted only loosely: the graph's floor,
    // shared out among the sections of an edge, which fall together.
    double floorDb = -30;
    // Between these frequencies the whole curve the section belongs to (its
    // edge, for an edge section) lies above the graph's floor: there the
    // section is followed in full, whatever its own level.
    double fullFrom = 0;
    double fullTo = std::numeric_limits<double>::infinity();
    // The section's share of the error the curve allows: an edge's sections
    // add up.
    double share = 1;

    bool operator==(const AnalogSection&) const = default;
};

// The analog section's magnitude in dB at frequency (any positive value).
double AnalogMagnitudeDb(const AnalogSection&, double frequency);

// Normalized by a0: y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] - a2 y[-2].
struct Coefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

double MagnitudeDb(const Coefficients&, double frequency, double sampleRate);

// The digital section that follows the analog one most closely from DC to
// 0.45 fs. Poles matched to the analog poles with the zeros fitted to the
// analog magnitude (exact at DC, least maximum relative error over the band),
// the bilinear cookbook section, or for a section far above Nyquist a
// zeros-only fit: whichever deviates least on a dense grid. Sections centred
// at or above Nyquist thus follow the analog skirt below it. The result is
// always finite, its poles at most 1 - 1e-6 from the origin, its zeros off
// the unit circle (but for a high-pass section's zeros at DC) and its impulse
// response below -120 dB after RingOutSeconds: a resonance that would ring
// longer than MaxRingOutSeconds is damped just enough, so the curve is
// followed only approximately there.
Coefficients DesignSection(const AnalogSection&, double sampleRate);

// How long the impulse response of an analog section's digital sections may
// take to fall below -120 dB: as long as the analog section's own does, with
// RingOutMargin to spare, but at least a second and at most
// MaxRingOutSeconds. Following the curve comes first; only resonances far
// below the audible band would ring longer than the cap.
constexpr double RingOutMargin = 1.1;
constexpr double MinRingOutSeconds = 1;
constexpr double MaxRingOutSeconds = 10;
double RingOutSeconds(const AnalogSection&);

// What the curve allows a section: ToleranceDb up to 0.45 fs, and
// LowToleranceDb below fs/4, each times the section's share, where the curve
// lies above the graph's floor.
constexpr double ToleranceDb = 0.1;
constexpr double LowToleranceDb = 0.01;
constexpr double TopFraction = 0.45;

// One or two digital sections for one analog section: DesignSection's where
// it is within the tolerance, else the best single section fitted to the
// curve, else two designed together; the fewest that get within it.
struct DigitalSections {
    std::array<Coefficients, 2> sections {};
    int count = 1;
    // The largest error over the tolerance (<= 1: within it), judged on a
    // dense grid and at the sections' resonances and notches.
    double score = 0;
};

DigitalSections DesignSections(const AnalogSection&, double sampleRate);

// The bilinear cookbook section at the same settings, as browsers and most
// plugins design it, for comparison. Centres at or above Nyquist are held
// just below it, where the cookbook formulas still make a stable section.
Coefficients CookbookSection(const AnalogSection&, double sampleRate);

struct SectionSet {
    std::array<Coefficients, MaxSections> sections {};
    std::array<bool, MaxSections> active {};
    double sampleRate = 48000;
};

// The analog sections of a checked description by slot; inactive slots
// hold nothing.
std::array<std::optional<AnalogSection>, AnalogSlots> AnalogSections(const EqualizerDescription&);

// The digital cascade. The description must have passed CheckDescription.
SectionSet Design(const EqualizerDescription&, double sampleRate);
SectionSet DesignCookbook(const EqualizerDescription&, double sampleRate);

// The whole cascade's magnitude in dB at frequency: its active sections'.
double MagnitudeDb(const SectionSet&, double frequency);

// Designs incrementally: a section is designed again only when its analog
// section or the rate changed, so one band's change costs one section.
class Designer {
public:
    const SectionSet& Update(const EqualizerDescription&, double sampleRate);

private:
    std::array<std::optional<AnalogSection>, AnalogSlots> m_analog {};
    SectionSet m_set {};
    double m_sampleRate = 0;
};

// Runs a section set over float audio, sections in double precision
// (transposed direct form II). Publish belongs to one thread (the UI's), the
// Process calls to another (the audio thread's); they share no lock. A
// published set takes effect from the next Process call: the new cascade
// runs beside the old one on the same input, silently until its changed
// sections have settled, then crossfades in over 8 ms, so a change never
// sounds louder than the louder of the settings before and after it. The
// silent part lasts at most MaxSilentSeconds, so that a drag is heard within
// half a second: a change to a resonance that rings longer than that (narrow
// bands low in the audio band) fades in before it has settled and may
// overshoot. A set published meanwhile waits for the change to end; the
// newest wins. Processing neither allocates, locks nor calls the
// system, and flushes vanishing filter state to zero so that silence never
// turns denormal.
constexpr double MaxSilentSeconds = 0.5;

class Processor {
public:
    explicit Processor(int maxChannels);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    int MaxChannels() const { return m_maxChannels; }

    // Lock-free; the newest set wins when several arrive between blocks.
    void Publish(const SectionSet&);

    // In place. channels[c] points at frames samples of channel c. A channel
    // count above maxChannels or below 1 leaves the audio untouched and
    // returns false.
    bool ProcessPlanar(float* const* channels, int channelCount, int frames);
    // In place, frames * channelCount samples, channel fastest.
    bool ProcessInterleaved(float* samples, int channelCount, int frames);

    // Clears the filter state and jumps to the newest set without a fade;
    // from the audio thread, or while it does not run.
    void Reset();

    struct Kernel;

private:
    void TakePublished(bool crossfade);
    template<class Access>
    void Run(Access&, int channelCount, int frames);

    int m_maxChannels;
    std::unique_ptr<Kernel> m_kernel;
    // Triple buffer: the writer fills its slot and swaps it with the shared
    // one, marked fresh; the reader swaps a fresh shared slot with its own.
    std::array<SectionSet, 3> m_slots {};
    int m_writeSlot = 0;
    std::atomic<int> m_sharedSlot { 1 };
    int m_readSlot = 2;
};

}
