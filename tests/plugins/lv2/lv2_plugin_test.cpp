// The LV2 plugin as a host loads it from the bundle the build wrote: its
// ports say what the port table says, it sounds like the command line's
// process and follows the drawn curve, and its switches glide.

#include "plugins/lv2/equalizer_ports.h"
#include "plugins/lv2/ports.h"
#include "plugins/lv2/presets.h"
#include "tests/support/allocation/allocation_counter.h"
#include "tests/support/lv2/lv2_host.h"

#include <gtest/gtest.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace vandrel;
using namespace vandrel::lv2;
using lv2_test::Instance;
using lv2_test::ResponseDb;

namespace {

// Loads the built bundle through a small LV2 host and holds it against the port table, the
// command-line program and the analog curve. A Setting is the common ground: Apply puts it on an
// instance's ports, Script writes it as commands for the command line, and CurveDb works from the
// port values read back. The tests share one World and make their own instances. Ports set before
// Activate are in force from the first block, while a later change is handed to the worker and
// needs a further block to be heard.
const std::string Bundle = VANDREL_LV2_BUNDLE;
const std::string Mono = std::string(PluginUri) + ":mono";
const std::string Stereo = std::string(PluginUri) + ":stereo";

lv2_test::World& SharedWorld()
{
    // Built on first use and kept until the process ends, so the bundle is read once for all
    // tests.
    static lv2_test::World world(Bundle);
    return world;
}

std::filesystem::path WorkDir()
{
    // The folder stays between runs and its file names are fixed, so a test removes old results
    // before it relies on a file being new or absent.
    auto dir = std::filesystem::path(VANDREL_BINARY_DIR) / "lv2_plugin_test";
    std::filesystem::create_directories(dir);
    return dir;
}

// One band of a setting, in the control's terms.
struct BandSetting {
    float frequency, q, gain;
    // The port's number: 0 is the bell and 1 the high shelf, as the preset test below pairs them
    // with "peaking" and "highShelf".
    int type;
};

struct Setting {
    const char* name;
    std::vector<BandSetting> bands;
    bool edges = false;  // both on at 24 dB an octave (slope code 3)
    float lowPass = 10000, highPass = 100;
};

// Some corners lie near the top on purpose of coverage: at 44.1 kHz half the rate is 22050 Hz, and
// a low pass at 16000 or a shelf at 12000 is where a digital filter most easily strays from its
// analog curve.
const Setting Settings[] = {
    { "one bell", { { 1000, 2, 6, 0 } } },
    { "shelves and a cut", { { 100, 0.7f, 4, 2 }, { 2500, 4, -8, 0 }, { 9000, 1, 3, 1 } } },
    { "edges and a narrow bell", { { 5700, 8, -12, 0 } }, true, 16000, 40 },
    { "high shelf near the top", { { 12000, 1.5f, 9, 1 } } },
};

void Apply(Instance& plugin, const Setting& setting)
{
    plugin.Set("bands", static_cast<float>(setting.bands.size()));
    for (size_t b = 0; b < setting.bands.size(); ++b) {
        // Symbols count bands from 1, the vector from 0: bands[0] goes to band1_freq and its
        // fellows. Bands past the setting's count keep the values they had.
        const std::string band = "band" + std::to_string(b + 1);
        plugin.Set(band + "_freq", setting.bands[b].frequency);
        plugin.Set(band + "_q", setting.bands[b].q);
        plugin.Set(band + "_gain", setting.bands[b].gain);
        plugin.Set(band + "_type", static_cast<float>(setting.bands[b].type));
    }
    plugin.Set("lp_on", setting.edges);
    plugin.Set("hp_on", setting.edges);
    plugin.Set("lp_cutoff", setting.lowPass);
    plugin.Set("hp_cutoff", setting.highPass);
    // Written even when the edges are off, so Apply overwrites any edge value set before it; a
    // test that wants another slope sets it afterwards.
    plugin.Set("lp_slope", 3);
    plugin.Set("hp_slope", 3);
}

// The same setting as a script of the command-line container.
std::string Script(const Setting& setting)
{
    std::string script = "new\nput EQ_Number " + std::to_string(setting.bands.size()) + "\n";
    for (size_t b = 0; b < setting.bands.size(); ++b) {
        char line[200];
        // EQ_Index counts from 0 and picks the band the next lines write to, so it comes first.
        // Nine significant digits bring a float back exactly, 0.7f as 0.699999988, without which
        // the outputs could not agree to the bit.
        std::snprintf(line, sizeof line, "put EQ_Index %zu\nput EQ_Type %d\nput EQ_F %.9g\nput EQ_Q %.9g\nput EQ_dB %.9g\n", b,
            setting.bands[b].type, setting.bands[b].frequency, setting.bands[b].q, setting.bands[b].gain);
        script += line;
    }
    // Cutoffs go out as whole hertz, so a Setting with a fraction here would differ from what
    // Apply sets. HLP_Type 2 stands for the slope that the ports call 3.
    script += "put LP_F " + std::to_string(static_cast<int>(setting.lowPass)) + "\nput HP_F "
        + std::to_string(static_cast<int>(setting.highPass)) + "\nput HLP_Type 2\n";
    const char* on = setting.edges ? "true" : "false";
    script += std::string("put LP_Enable ") + on + "\nput HP_Enable " + on + "\n";
    return script;
}

std::vector<float> Impulse(size_t frames)
{
    std::vector<float> impulse(frames, 0.0f);
    // Needs at least one frame.
    impulse[0] = 1;
    return impulse;
}

bool WriteFloatWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const auto written = sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    // Frames and samples are the same number here because the file has one channel.
    return written == static_cast<sf_count_t>(samples.size());
}

std::vector<float> ReadFloatWav(const std::filesystem::path& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // An empty result stands for failure; the caller's comparison of sizes then reports it.
    if (!file || info.channels != 1)
        return {};
    std::vector<float> samples(static_cast<size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

int RunCli(const std::string& script)
{
    const auto path = WorkDir() / "script.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return -1;
    std::fputs(script.c_str(), file);
    // Closed before the program starts, since the text may still sit in the stream's buffer.
    std::fclose(file);
    const std::string command = "'" VANDREL_BINARY_DIR "/bin/vandrel' run '" + path.string() + "' >/dev/null";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code. A program ended by a signal becomes -1,
    // the same as a script that could not be written.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The drawn curve the ports describe: the analog sections' sum.
double CurveDb(const std::array<float, ControlPortCount>& values, double frequency)
{
    double total = 0;
    // The sections run in series, so their magnitudes multiply and their decibels add: +6 and -8
    // at one frequency make -2. Sections not in use are empty and add nothing.
    for (const auto& section : dsp::AnalogSections(DescribeEqualizer(values))) {
        if (section)
            total += dsp::AnalogMagnitudeDb(*section, frequency);
    }
    return total;
}

std::array<float, ControlPortCount> PortValues(const Instance& plugin)
{
    std::array<float, ControlPortCount> values {};
    for (int i = 0; i < ControlPortCount; ++i)
        values[static_cast<size_t>(i)] = plugin.Get(ControlPorts()[static_cast<size_t>(i)].symbol);
    return values;
}

std::unique_ptr<Instance> Load(const std::string& uri, double rate)
{
    auto plugin = Instance::Create(SharedWorld(), uri, rate);
    // A failure is only noted here and null is returned, so callers must assert on the result
    // before using it.
    EXPECT_TRUE(plugin) << uri << " at " << rate << " Hz does not instantiate";
    return plugin;
}

}

TEST(Lv2Bundle, PortsAndPresetsAreTheTables)
{
    LilvWorld* world = SharedWorld().Get();
    LilvNode* unit = lilv_new_uri(world, LV2_UNITS__unit);
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    for (const Variant& variant : Variants) {
        const std::string uri = std::string(PluginUri) + std::string(variant.uriSuffix);
        const LilvPlugin* plugin = SharedWorld().Plugin(uri);
        ASSERT_TRUE(plugin) << uri;
        // Control ports take the first indices, in the table's order, followed by one input and
        // one output per channel. The loop below relies on this when it uses a table index as a
        // port index.
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), static_cast<uint32_t>(ControlPortCount + 2 * variant.channels));
        auto instance = Load(uri, 48000);
        ASSERT_TRUE(instance);
        for (int i = 0; i < ControlPortCount; ++i) {
            const ControlPort& expected = ControlPorts()[static_cast<size_t>(i)];
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(i));
            EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin, port)), expected.symbol);
            auto range = instance->Range(expected.symbol);
            ASSERT_TRUE(range) << expected.symbol << " has no range and default";
            EXPECT_EQ(range->minimum, expected.minimum) << expected.symbol;
            EXPECT_EQ(range->maximum, expected.maximum) << expected.symbol;
            EXPECT_EQ(range->defaultValue, expected.defaultValue) << expected.symbol;
            EXPECT_LE(range->minimum, range->defaultValue);
            EXPECT_LE(range->defaultValue, range->maximum);
            // A port with a physical quantity names its unit.
            LilvNodes* units = lilv_port_get_value(plugin, port, unit);
            EXPECT_EQ(lilv_nodes_size(units), expected.unit == Unit::None ? 0u : 1u) << expected.symbol;
            lilv_nodes_free(units);
            if (expected.kind == PortKind::Enumeration) {
                LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
                // One named point for each whole value: a range from 0 to 2 needs three.
                EXPECT_EQ(lilv_scale_points_size(points), static_cast<unsigned>(expected.maximum - expected.minimum + 1)) << expected.symbol;
                lilv_scale_points_free(points);
            }
        }
        // Asked for each variant in turn, since a preset applies to one plugin URI and mono and
        // stereo each need the full set.
        LilvNodes* presets = lilv_plugin_get_related(plugin, presetClass);
        EXPECT_EQ(lilv_nodes_size(presets), FactoryPresets().size());
        lilv_nodes_free(presets);
    }
    lilv_node_free(unit);
    lilv_node_free(presetClass);
}

// The plugin and `vandrel process` run the same filters on the same
// settings: their outputs agree bit for bit.
TEST(Lv2Plugin, ImpulseResponseIsTheCommandLineProcessBitForBit)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 }) {
        for (const Setting& setting : Settings) {
            SCOPED_TRACE(std::string(setting.name) + " at " + std::to_string(rate));
            // A quarter of a second, 11025 samples at 44.1 kHz.
            const std::vector<float> impulse = Impulse(static_cast<size_t>(rate / 4));
            const auto in = WorkDir() / "impulse.wav";
            const auto out = WorkDir() / "processed.wav";
            // Without this, a run that wrote nothing could be compared with the last setting's
            // output.
            std::filesystem::remove(out);
            ASSERT_TRUE(WriteFloatWav(in, impulse, static_cast<int>(rate)));
            ASSERT_EQ(RunCli(Script(setting) + "process \"" + in.string() + "\" \"" + out.string() + "\"\n"), 0);
            const std::vector<float> expected = ReadFloatWav(out);
            // Also guards the comparison below, which walks `expected` for as long as the response
            // lasts.
            ASSERT_EQ(expected.size(), impulse.size());

            auto plugin = Load(Mono, rate);
            ASSERT_TRUE(plugin);
            Apply(*plugin, setting);
            plugin->Activate();
            // In the blocks the command line filters in.
            const auto response = plugin->Process({ impulse }, 4096)[0];
            const auto differ = std::mismatch(response.begin(), response.end(), expected.begin());
            EXPECT_EQ(differ.first, response.end()) << "sample " << (differ.first - response.begin()) << ": "
                                                    << (differ.first == response.end() ? 0.0f : *differ.first) << " against "
                                                    << (differ.second == expected.end() ? 0.0f : *differ.second);
        }
    }
}

// Measured through the host, the response follows the curve the control
// draws for the same ports.
TEST(Lv2Plugin, MeasuredResponseFollowsTheCurve)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 }) {
        for (const Setting& setting : Settings) {
            SCOPED_TRACE(std::string(setting.name) + " at " + std::to_string(rate));
            auto plugin = Load(Stereo, rate);
            ASSERT_TRUE(plugin);
            Apply(*plugin, setting);
            plugin->Activate();
            const auto impulse = Impulse(static_cast<size_t>(rate / 2));
            const auto response = plugin->Process({ impulse, impulse });
            // Both channels got the same impulse, so any difference would come from the plugin
            // treating them unequally.
            EXPECT_EQ(response[0], response[1]);
            const auto values = PortValues(*plugin);
            double worst = 0;
            // Steps of 2 % make about 35 points an octave. The sweep ends at 0.45 of the rate,
            // 21600 Hz at 48 kHz, short of half the rate.
            for (double f = 20; f < 0.45 * rate; f *= 1.02) {
                const double curve = CurveDb(values, f);
                // Far down a slope a tiny absolute error is many decibels, so points below -30 dB
                // are not judged.
                if (curve > -30)
                    worst = std::max(worst, std::fabs(ResponseDb(response[0], f, rate) - curve));
            }
            EXPECT_LT(worst, 0.1);
        }
    }
}

// The host's bypass and the output gain glide: no step in a sine beyond its
// own, and at the end exactly the input (bypassed) or the set gain.
TEST(Lv2Plugin, BypassAndOutputGainGlide)
{
    constexpr double Rate = 48000, Hz = 1000, Level = 0.5;
    auto plugin = Load(Mono, Rate);
    ASSERT_TRUE(plugin);
    Apply(*plugin, Settings[0]);  // +6 dB at the sine
    plugin->Activate();
    // 9600 samples are 200 whole periods of 48 samples, so the same buffer played again joins on
    // without a step of its own.
    std::vector<float> sine(static_cast<size_t>(Rate / 5));
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(Level * std::sin(2 * std::numbers::pi * Hz * static_cast<double>(n) / Rate));
    // The steepest a sine of the louder level (+6 dB) moves in one sample.
    const double steepest = 2 * Level * 2 * std::numbers::pi * Hz / Rate;

    auto largestStep = [](const std::vector<float>& x) {
        double largest = 0;
        for (size_t n = 1; n < x.size(); ++n)
            largest = std::max(largest, std::fabs(static_cast<double>(x[n]) - x[n - 1]));
        return largest;
    };
    // Lets the filter settle on the sine, so its onset is not mistaken for a step of the bypass.
    plugin->Process({ sine });
    plugin->Set("enabled", 0);
    const auto bypassing = plugin->Process({ sine })[0];
    EXPECT_LE(largestStep(bypassing), steepest * 1.01);
    // The glide has to be over within the 200 ms before this; from here on the output must equal
    // the input exactly, not just closely.
    const auto bypassed = plugin->Process({ sine })[0];
    EXPECT_EQ(bypassed, sine);

    plugin->Set("enabled", 1);
    // Set together with the bypass's return, so both glides run at once and their sum must still
    // stay under the limit.
    plugin->Set("output_gain", -12);
    const auto gliding = plugin->Process({ sine })[0];
    EXPECT_LE(largestStep(gliding), steepest * 1.01);
    const auto settled = plugin->Process({ sine })[0];
    double peak = 0;
    for (float x : settled)
        peak = std::max(peak, std::fabs(static_cast<double>(x)));
    // +6 dB at the band, -12 dB at the output.
    EXPECT_NEAR(20 * std::log10(peak / Level), -6.0, 0.1);
}

// A port change goes to the worker once; the audio thread allocates nothing,
// and values a host should not send are brought into range.
TEST(Lv2Plugin, ChangesGoThroughTheWorkerAndRunAllocatesNothing)
{
    auto plugin = Load(Stereo, 48000);
    ASSERT_TRUE(plugin);
    Apply(*plugin, Settings[1]);
    plugin->Activate();
    plugin->Connect(128);
    plugin->RunBlock();
    // Values set before Activate need no work from the worker.
    EXPECT_EQ(plugin->WorkDone(), 0);

    // Only run() is counted: the worker's design may allocate.
    auto runCounted = [&] {
        // The count is read right around RunBlock. Work runs after the check, so its allocations
        // are not held against the audio thread.
        const uint64_t before = vandrel::testing::AllocationCount();
        plugin->RunBlock();
        EXPECT_EQ(vandrel::testing::AllocationCount(), before);
        plugin->Work();
    };
    plugin->Set("band2_gain", 3);
    runCounted();
    // The first block hands the change over and Work carries it out; this one can take up the
    // result. It sees no new change, so the count below must stay at one.
    runCounted();
    EXPECT_EQ(plugin->WorkDone(), 1);
    for (const float wild : { NAN, INFINITY, -1e30f, 1e30f }) {
        for (const std::string symbol : { "band1_freq", "band1_q", "band1_gain", "band1_type", "bands", "lp_slope", "lp_cutoff", "lp_on" })
            plugin->Set(symbol, wild);
        // A steady input that is not zero puts the new coefficients to use, so a bad one would
        // show in the output.
        plugin->Inputs()[0].assign(128, 0.25f);
        runCounted();
        // The outputs are checked after this second block, the first that can sound with the wild
        // values.
        runCounted();
        for (float x : plugin->Outputs()[0])
            ASSERT_TRUE(std::isfinite(x));
    }
}

// A host's saved session holds the equalizer in the ports' values: restored
// into a new instance, it sounds the same to the bit.
TEST(Lv2State, ASavedSessionPutsTheEqualizerBack)
{
    auto saved = Load(Mono, 48000);
    ASSERT_TRUE(saved);
    Apply(*saved, Settings[1]);
    saved->Set("output_gain", -2);
    saved->Activate();
    // Run before the state is saved, which must not matter: only port values are expected to carry
    // over, not the filter's memory.
    const auto expected = saved->Process({ Impulse(4096) });
    LilvState* state = saved->SaveState(SharedWorld());
    ASSERT_TRUE(state);

    auto restored = Load(Mono, 48000);
    ASSERT_TRUE(restored);
    restored->RestoreState(state);
    lilv_state_free(state);
    EXPECT_EQ(PortValues(*restored), PortValues(*saved));
    // Activated only after the restore, so the saved values count from the first sample and no
    // glide or worker step sets the two outputs apart.
    restored->Activate();
    EXPECT_EQ(restored->Process({ Impulse(4096) }), expected);
}

// A container's preset file becomes an LV2 preset that restores the
// equalizer the control showed; a faulty one makes nothing and says why.
TEST(Lv2State, AContainerPresetBecomesAPresetAHostRestores)
{
    const auto json = WorkDir() / "container-preset.json";
    const auto bundle = WorkDir() / "converted.lv2";
    std::filesystem::remove_all(bundle);
    // ASSERT_TRUE returns from the lambda alone, which therefore has to return nothing; the test
    // itself goes on after a failure here.
    auto write = [&](const char* text) {
        FILE* file = std::fopen(json.c_str(), "w");
        ASSERT_TRUE(file);
        std::fputs(text, file);
        std::fclose(file);
    };
    auto convert = [&] {
        // The program's messages go to converter.txt, which each run replaces, so the text read at
        // the end is from the last run.
        const std::string command = "'" VANDREL_BINARY_DIR "/bin/vandrel-lv2-preset' '" + json.string() + "' '" + bundle.string()
            + "' 'From a container' 2>'" + (WorkDir() / "converter.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    write(R"({ "format": "vandrel-preset", "version": 1, "properties": { "EQ_Number": 2, "HP_Enable": -1 },
        "bands": [ { "frequency": 1000, "q": 2, "gain": 6, "type": "peaking" },
                   { "frequency": 8000, "q": 0.7, "gain": -3, "type": "highShelf" } ],
        "highPass": { "frequency": 80, "minimum": 20, "maximum": 20000 } })");
    ASSERT_EQ(convert(), 0);
    // The subject names the mono variant's preset, the one that fits the instance restored below.
    LilvNode* subject = lilv_new_uri(SharedWorld().Get(), (std::string(PluginUri) + ":user:converted:mono").c_str());
    LilvState* state = lilv_state_new_from_file(SharedWorld().Get(), SharedWorld().UridMap(), subject, (bundle / "preset.ttl").c_str());
    lilv_node_free(subject);
    ASSERT_TRUE(state);
    EXPECT_STREQ(lilv_state_get_label(state), "From a container");
    auto restored = Load(Mono, 48000);
    ASSERT_TRUE(restored);
    restored->RestoreState(state);
    lilv_state_free(state);

    const Setting setting { "from the preset", { { 1000, 2, 6, 0 }, { 8000, 0.7f, -3, 1 } } };
    auto direct = Load(Mono, 48000);
    ASSERT_TRUE(direct);
    Apply(*direct, setting);
    // Must follow Apply, which sets both slopes to 3 and the high pass to off at 100 Hz. The file
    // names no slope, and the preset is expected to hold code 0 for both.
    direct->Set("lp_slope", 0);
    direct->Set("hp_slope", 0);
    direct->Set("hp_on", 1);
    direct->Set("hp_cutoff", 80);
    EXPECT_EQ(PortValues(*restored), PortValues(*direct));
    restored->Activate();
    direct->Activate();
    EXPECT_EQ(restored->Process({ Impulse(4096) }), direct->Process({ Impulse(4096) }));

    // Takes away the first conversion's bundle, so its absence below shows that the faulty file
    // made nothing.
    std::filesystem::remove_all(bundle);
    write(R"({ "format": "vandrel-preset", "version": 1, "bands": [ { "frequency": 1000, "q": -2, "gain": 6, "type": "peaking" } ] })");
    EXPECT_NE(convert(), 0);
    EXPECT_FALSE(std::filesystem::exists(bundle));
    std::ifstream message(WorkDir() / "converter.txt");
    const std::string text((std::istreambuf_iterator<char>(message)), std::istreambuf_iterator<char>());
    // The message has to name the faulty value by its path in the file, with bands counted from 0.
    EXPECT_NE(text.find("bands[0].q"), std::string::npos) << text;
}
