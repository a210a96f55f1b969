// Vandrel's LV2 plugin beside the equalizer plugins people use, through one
// host at one block size: how closely each follows the analog curve of the
// same settings, and how fast each runs.
//
//   vandrel-peer-compare [BUNDLE]
//
// The peers are Debian's x42 fil4 (x42-plugins), the LSP Parametric
// Equalizer in its "RLC (MT)" matched-transform mode (lsp-plugins-lv2) and
// the Calf equalizers (calf-plugins); one that is not installed is skipped.
// The curve is the control's: the analog sections that vandrel/Dsp.h
// describes. A peer whose parameters mean something else (fil4's bandwidth
// in octaves, its shelves) is converted where a formula exists; its error
// at low frequencies (below fs/20, where every digital design follows its
// own analog prototype) shows how far its convention still differs.

#include "tests/support/lv2/lv2_host.h"
#include "vandrel/Dsp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using lv2_test::Instance;
using lv2_test::ResponseDb;
using vandrel::dsp::AnalogSection;
using vandrel::dsp::SectionKind;

struct Band {
    SectionKind kind;
    double frequency, q, gainDb;
};

struct Case {
    const char* name;
    double rate;
    Band band;
};

const Case Cases[] = {
    { "bell 5.7 kHz Q 2 -12 dB", 48000, { SectionKind::Peaking, 5700, 2, -12 } },
    { "high shelf 10 kHz Q 4 +18 dB", 44100, { SectionKind::HighShelf, 10000, 4, 18 } },
    { "bell 1 kHz Q 1 +6 dB", 48000, { SectionKind::Peaking, 1000, 1, 6 } },
    { "bell 12 kHz Q 4 +9 dB", 44100, { SectionKind::Peaking, 12000, 4, 9 } },
    { "bell 15 kHz Q 1.5 +6 dB", 48000, { SectionKind::Peaking, 15000, 1.5, 6 } },
    { "bell 100 Hz Q 8 -10 dB", 48000, { SectionKind::Peaking, 100, 8, -10 } },
    { "low shelf 200 Hz Q 0.7 +6 dB", 48000, { SectionKind::LowShelf, 200, 0.7, 6 } },
    { "high shelf 5 kHz Q 0.7 -6 dB", 96000, { SectionKind::HighShelf, 5000, 0.7, -6 } },
};

// Sets up one band (index b) of a peer; false where the peer cannot take it.
using Setter = std::function<bool(Instance&, int b, const Band&)>;

struct Peer {
    const char* name;
    std::string monoUri, stereoUri;
    int maxBands;
    Setter setBand;
    std::function<void(Instance&)> prepare;  // everything off but what setBand sets
};

double OctaveBandwidth(double q)
{
    return 2 * std::asinh(1 / (2 * q)) / std::numbers::ln2;
}

int KindCode(SectionKind kind)
{
    return kind == SectionKind::Peaking ? 0 : kind == SectionKind::HighShelf ? 1
                                                                             : 2;
}

std::vector<Peer> Peers(const std::string& vandrelUri)
{
    std::vector<Peer> peers;
    peers.push_back({ "Vandrel", vandrelUri + ":mono", vandrelUri + ":stereo", 15,
        [](Instance& plugin, int b, const Band& band) {
            const std::string prefix = "band" + std::to_string(b + 1);
            plugin.Set("bands", static_cast<float>(b + 1));
            plugin.Set(prefix + "_freq", static_cast<float>(band.frequency));
            plugin.Set(prefix + "_q", static_cast<float>(band.q));
            plugin.Set(prefix + "_gain", static_cast<float>(band.gainDb));
            plugin.Set(prefix + "_type", static_cast<float>(KindCode(band.kind)));
            return true;
        },
        [](Instance& plugin) { plugin.Set("bands", 0); } });

    peers.push_back({ "LSP RLC (MT)", "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_mono",
        "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo", 16,
        [](Instance& plugin, int b, const Band& band) {
            const std::string n = std::to_string(b);
            // Filter types: 1 bell, 3 high shelf, 5 low shelf; mode 1 RLC (MT).
            const int type = band.kind == SectionKind::Peaking ? 1 : band.kind == SectionKind::HighShelf ? 3
                                                                                                         : 5;
            bool set = plugin.Set("ft_" + n, static_cast<float>(type)) && plugin.Set("fm_" + n, 1) && plugin.Set("s_" + n, 0);
            set = set && plugin.Set("f_" + n, static_cast<float>(band.frequency)) && plugin.Set("q_" + n, static_cast<float>(band.q));
            set = set && plugin.Set("g_" + n, static_cast<float>(std::pow(10.0, band.gainDb / 20)));
            // The stereo variant names its ports per channel.
            if (!set) {
                for (const char* side : { "l", "r" }) {
                    const std::string m = n + side;
                    plugin.Set("ft_" + m, static_cast<float>(type));
                    plugin.Set("fm_" + m, 1);
                    plugin.Set("s_" + m, 0);
                    plugin.Set("f_" + m, static_cast<float>(band.frequency));
                    plugin.Set("q_" + m, static_cast<float>(band.q));
                    plugin.Set("g_" + m, static_cast<float>(std::pow(10.0, band.gainDb / 20)));
                }
            }
            return true;
        },
        [](Instance& plugin) { plugin.Set("mode", 0); } });

    // fil4: four bells, each with its own frequency range, and two shelves.
    peers.push_back({ "x42 fil4", "http://gareus.org/oss/lv2/fil4#mono", "http://gareus.org/oss/lv2/fil4#stereo", 4,
        [](Instance& plugin, int b, const Band& band) {
            if (std::fabs(band.gainDb) > 18)
                return false;
            if (band.kind != SectionKind::Peaking) {
                const std::string shelf = band.kind == SectionKind::LowShelf ? "LS" : "HS";
                const double low = shelf == "LS" ? 25 : 1000, high = shelf == "LS" ? 400 : 16000;
                if (b != 0 || band.frequency < low || band.frequency > high)
                    return false;
                plugin.Set(shelf + "sec", 1);
                plugin.Set(shelf + "freq", static_cast<float>(band.frequency));
                plugin.Set(shelf + "q", static_cast<float>(band.q));
                plugin.Set(shelf + "gain", static_cast<float>(band.gainDb));
                return true;
            }
            static const double Low[] = { 20, 40, 100, 200 }, High[] = { 2000, 4000, 10000, 20000 };
            // Bands come lowest first: band b takes the first section from
            // the b-th on whose range holds its frequency.
            int section = b;
            while (section < 4 && !(band.frequency >= Low[section] && band.frequency <= High[section]))
                ++section;
            if (section >= 4)
                return false;
            const std::string n = std::to_string(section + 1);
            plugin.Set("sec" + n, 1);
            plugin.Set("freq" + n, static_cast<float>(band.frequency));
            plugin.Set("q" + n, static_cast<float>(OctaveBandwidth(band.q)));
            plugin.Set("gain" + n, static_cast<float>(band.gainDb));
            return true;
        },
        [](Instance& plugin) {
            for (const char* port : { "sec1", "sec2", "sec3", "sec4", "LSsec", "HSsec", "HighPass", "LowPass" })
                plugin.Set(port, 0);
            plugin.Set("enable", 1);
            plugin.Set("gain", 0);
        } });

    // Calf's 12-band equalizer: eight bells and two shelves.
    peers.push_back({ "Calf", "", "http://calf.sourceforge.net/plugins/Equalizer12Band", 8,
        [](Instance& plugin, int b, const Band& band) {
            const float level = static_cast<float>(std::pow(10.0, band.gainDb / 20));
            if (band.kind != SectionKind::Peaking) {
                const std::string shelf = band.kind == SectionKind::LowShelf ? "ls" : "hs";
                if (b != 0)
                    return false;
                plugin.Set(shelf + "_active", 1);
                plugin.Set(shelf + "_freq", static_cast<float>(band.frequency));
                plugin.Set(shelf + "_q", static_cast<float>(band.q));
                plugin.Set(shelf + "_level", level);
                return true;
            }
            const std::string n = "p" + std::to_string(b + 1);
            plugin.Set(n + "_active", 1);
            plugin.Set(n + "_freq", static_cast<float>(band.frequency));
            plugin.Set(n + "_q", static_cast<float>(band.q));
            plugin.Set(n + "_level", level);
            return true;
        },
        [](Instance& plugin) {
            for (const char* port : { "hp_active", "lp_active", "ls_active", "hs_active" })
                plugin.Set(port, 0);
            for (int p = 1; p <= 8; ++p)
                plugin.Set("p" + std::to_string(p) + "_active", 0);
            plugin.Set("bypass", 0);
        } });
    return peers;
}

struct Errors {
    double top = 0, quarter = 0;  // up to 0.45 fs, below fs/4
};

// Loads the peer at rate, lets its parameters settle, then records its
// impulse response; nothing where the peer cannot take the case.
std::optional<std::vector<float>> ImpulseResponse(lv2_test::World& world, const Peer& peer, const Band& band, double rate)
{
    const std::string& uri = peer.monoUri.empty() ? peer.stereoUri : peer.monoUri;
    auto plugin = Instance::Create(world, uri, rate);
    if (!plugin)
        return std::nullopt;
    peer.prepare(*plugin);
    if (!peer.setBand(*plugin, 0, band))
        return std::nullopt;
    plugin->Activate();
    const auto channels = static_cast<size_t>(plugin->AudioChannels());
    // A second of silence: plugins that glide to new settings get there.
    plugin->Process(std::vector<std::vector<float>>(channels, std::vector<float>(static_cast<size_t>(rate))));
    std::vector<float> impulse(static_cast<size_t>(rate / 2), 0.0f);
    impulse[0] = 1;
    return plugin->Process(std::vector<std::vector<float>>(channels, impulse))[0];
}

// The largest deviation of response from reference(f) where the curve lies
// above -30 dB.
Errors Deviation(const std::vector<float>& response, double rate, const AnalogSection& analog, const std::function<double(double)>& reference)
{
    Errors errors;
    for (double f = 20; f < 0.45 * rate; f *= 1.005) {
        if (vandrel::dsp::AnalogMagnitudeDb(analog, f) <= -30)
            continue;
        const double error = std::fabs(ResponseDb(response, f, rate) - reference(f));
        errors.top = std::max(errors.top, error);
        if (f < rate / 4)
            errors.quarter = std::max(errors.quarter, error);
    }
    return errors;
}

// Against the control's curve, and against the peer's own response at
// 192 kHz (its analog prototype as near as it gets, whatever its
// parameters mean).
struct Measured {
    Errors curve, own;
};

std::optional<Measured> Measure(lv2_test::World& world, const Peer& peer, const Case& c)
{
    constexpr double ReferenceRate = 192000;
    const auto response = ImpulseResponse(world, peer, c.band, c.rate);
    const auto reference = ImpulseResponse(world, peer, c.band, ReferenceRate);
    if (!response || !reference)
        return std::nullopt;
    const AnalogSection analog { c.band.kind, c.band.frequency, c.band.q, std::pow(10.0, c.band.gainDb / 40) };
    return Measured {
        Deviation(*response, c.rate, analog, [&](double f) { return vandrel::dsp::AnalogMagnitudeDb(analog, f); }),
        Deviation(*response, c.rate, analog, [&](double f) { return ResponseDb(*reference, f, ReferenceRate); }),
    };
}

// Real-time factor: seconds of stereo 48 kHz audio per second of processing,
// in blocks of 256, with bands spread over the spectrum.
std::optional<double> RealTimeFactor(lv2_test::World& world, const Peer& peer, int bands)
{
    if (bands > peer.maxBands)
        return std::nullopt;
    constexpr double Rate = 48000;
    auto plugin = Instance::Create(world, peer.stereoUri, Rate);
    if (!plugin)
        return std::nullopt;
    peer.prepare(*plugin);
    for (int b = 0; b < bands; ++b) {
        const double f = 40 * std::pow(400.0, (b + 0.5) / bands);
        if (!peer.setBand(*plugin, b, { SectionKind::Peaking, f, 1.5, b % 2 ? 4.0 : -4.0 }))
            return std::nullopt;
    }
    plugin->Activate();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<std::vector<float>> input(2, std::vector<float>(static_cast<size_t>(Rate * 20)));
    for (auto& channel : input)
        std::generate(channel.begin(), channel.end(), [&] { return noise(random); });
    plugin->Process(input);  // warm
    const auto start = std::chrono::steady_clock::now();
    plugin->Process(input);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return 20.0 / took.count();
}

}

int main(int argc, char** argv)
{
    const std::string bundle = argc > 1 ? argv[1] : VANDREL_LV2_BUNDLE;
    lv2_test::World world(bundle);
    const auto peers = Peers("urn:vandrel:eq");

    std::printf(
        "Deviation where the curve lies above -30 dB, dB, up to 0.45 fs / below fs/4: from the control's analog curve;\n"
        "in brackets from the plugin's own response at 192 kHz\n\n| case | rate |");
    for (const Peer& peer : peers)
        std::printf(" %s |", peer.name);
    std::printf("\n|---|---|");
    for (size_t p = 0; p < peers.size(); ++p)
        std::printf("---|");
    std::printf("\n");
    for (const Case& c : Cases) {
        std::printf("| %s | %.1f kHz |", c.name, c.rate / 1000);
        for (const Peer& peer : peers) {
            if (auto measured = Measure(world, peer, c))
                std::printf(" %.3f / %.3f (%.3f / %.3f) |", measured->curve.top, measured->curve.quarter, measured->own.top, measured->own.quarter);
            else
                std::printf(" - |");
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\nReal-time factor, stereo 48 kHz, blocks of 256, bells spread 40 Hz .. 16 kHz\n\n| bands |");
    for (const Peer& peer : peers)
        std::printf(" %s |", peer.name);
    std::printf("\n|---|");
    for (size_t p = 0; p < peers.size(); ++p)
        std::printf("---|");
    std::printf("\n");
    for (const int bands : { 4, 8, 15 }) {
        std::printf("| %d |", bands);
        for (const Peer& peer : peers) {
            if (auto factor = RealTimeFactor(world, peer, bands))
                std::printf(" %.0fx |", *factor);
            else
                std::printf(" - |");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
