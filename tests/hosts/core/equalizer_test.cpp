// The equalizer read from a control's state, audio files and their spectrum.

#include "hosts/core/audio_file.h"
#include "hosts/core/equalizer_state.h"
#include "hosts/core/spectrum.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

using namespace vandrel;
using nlohmann::json;

namespace {

// The rows of a state as the control reports them, set 0 selected.
json State()
{
    json row16 = json::array();
    for (int i = 0; i < 16; ++i)
        row16.push_back(0);
    json state = {
        { "Band_Count", 3 },
        { "Band_F", row16 },
        { "Band_Q", row16 },
        { "Band_dB", row16 },
        { "Band_Type", row16 },
        { "Edge_F", { 10000, 100 } },
        { "Edge_Type", { 6, 0 } },
        { "Edge_On", { -1, 0 } },
        { "Section_Q", { { 2.536, 0.9, 0.601, 0.51 }, { 0.707, 0, 0, 0 } } },
    };
    state["Band_F"][0] = 100, state["Band_F"][1] = 1000, state["Band_F"][2] = 8000;
    state["Band_Q"][0] = 0.7, state["Band_Q"][1] = 2, state["Band_Q"][2] = 0.5;
    state["Band_dB"][0] = 3, state["Band_dB"][1] = -6.5, state["Band_dB"][2] = 2;
    state["Band_Type"][0] = 2, state["Band_Type"][1] = 0, state["Band_Type"][2] = 7;
    return state;
}

}

TEST(EqualizerState, ReadsTheSelectedSetAsTheCurveDoes)
{
    auto description = container::EqualizerFromState(State());
    ASSERT_TRUE(description) << description.Error();
    EXPECT_EQ(description->bandCount, 3);
    EXPECT_EQ(description->bands[1].frequency, 1000);
    EXPECT_EQ(description->bands[1].gainDb, -6.5);
    EXPECT_EQ(description->bands[1].type, dsp::BandType::Peaking);
    EXPECT_EQ(description->bands[2].type, dsp::BandType::LowShelf) << "any other code is a low shelf";
    EXPECT_TRUE(description->edges[0].enabled);
    EXPECT_EQ(description->edges[0].slopeCode, 6);
    EXPECT_FALSE(description->edges[1].enabled);
    EXPECT_EQ(dsp::CheckDescription(description.Value(), 48000), std::nullopt);
}

TEST(EqualizerState, AnUnknownSlopeCodeTakesTheLoadedSections)
{
    json state = State();
    state["Edge_Type"][0] = 12;
    auto description = container::EqualizerFromState(state);
    ASSERT_TRUE(description) << description.Error();
    EXPECT_EQ(description->edges[0].slopeCode, 6);

    state["Section_Q"][0] = { 1, 2, 3, 4 };
    EXPECT_FALSE(container::EqualizerFromState(state));
}

TEST(EqualizerState, MissingRowsAndBadValuesAreNamed)
{
    json state = State();
    state.erase("Band_Q");
    auto missing = container::EqualizerFromState(state);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.Error().find("Band_Q"), std::string::npos);

    // A NaN reads as null from the state; the check names it.
    state = State();
    state["Band_F"][1] = nullptr;
    auto description = container::EqualizerFromState(state);
    ASSERT_TRUE(description);
    auto error = dsp::CheckDescription(description.Value(), 48000);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("band 1 frequency nan"), std::string::npos) << *error;
}

TEST(AudioFile, RoundTripAndFlatEqualizer)
{
    container::AudioData audio;
    audio.sampleRate = 44100;
    audio.channels = 3;
    audio.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    for (int n = 0; n < 3 * 5000; ++n)
        audio.samples.push_back(static_cast<float>(0.3 * std::sin(0.01 * n)));
    const auto path = std::filesystem::path(VANDREL_BINARY_DIR) / "container-test" / "three.flac";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(container::WriteAudioFile(path, audio));
    auto read = container::ReadAudioFile(path);
    ASSERT_TRUE(read) << read.Error();
    EXPECT_EQ(read->format, audio.format);
    EXPECT_EQ(read->channels, 3);
    ASSERT_EQ(read->samples.size(), audio.samples.size());

    // No bands, no edges: the filters pass the audio as it is.
    dsp::EqualizerDescription flat;
    container::AudioData copy = read.Value();
    ASSERT_TRUE(container::ApplyEqualizer(copy, flat));
    EXPECT_EQ(copy.samples, read->samples);

    container::AudioData slow = read.Value();
    slow.sampleRate = 1000;
    auto refused = container::ApplyEqualizer(slow, flat);
    ASSERT_FALSE(refused);
    EXPECT_EQ(slow.samples, read->samples) << "a refused description leaves the audio alone";
}

TEST(Spectrum, AFullScaleSineReadsZeroDecibels)
{
    container::AudioData audio;
    audio.sampleRate = 48000;
    audio.channels = 1;
    // Exactly on bin 128 (1500 Hz).
    for (int n = 0; n < 48000; ++n)
        audio.samples.push_back(static_cast<float>(std::sin(2 * std::numbers::pi * 1500 * n / 48000.0)));
    const auto points = container::LongTermAverageSpectrum(audio);
    ASSERT_EQ(points.size(), 2047u);
    const auto peak = std::max_element(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.dB < b.dB; });
    EXPECT_DOUBLE_EQ(peak->frequency, 1500);
    EXPECT_NEAR(peak->dB, 0, 0.01);

    container::AudioData silence = audio;
    std::fill(silence.samples.begin(), silence.samples.end(), 0.0f);
    EXPECT_EQ(container::LongTermAverageSpectrum(silence).front().dB, -200);
    EXPECT_TRUE(container::LongTermAverageSpectrum(container::AudioData {}).empty());
}
