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
#include <limits>
#include <numbers>

using namespace vandrel;

namespace {

// A model as the control reports it.
EqualizerModel State()
{
    EqualizerModel state;
    ModelEqualizer& e = state.equalizer;
    e.bandCount = 3;
    e.bands[0] = { 100, 0.7f, 3, 2 };
    e.bands[1] = { 1000, 2, -6.5f, 0 };
    e.bands[2] = { 8000, 0.5f, 2, 7 };
    e.edges[0] = { 10000, 20, 20000, -1, 6 };
    e.edges[1] = { 100, 20, 20000, 0, 0 };
    const float loaded[2][4] = { { 2.536f, 0.9f, 0.601f, 0.51f }, { 0.707f, 0, 0, 0 } };
    std::copy(&loaded[0][0], &loaded[0][0] + 8, &state.sectionQ[0][0]);
    return state;
}

}

TEST(EqualizerState, ReadsTheSelectedSetAsTheCurveDoes)
{
    auto description = container::EqualizerFromModel(State());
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
    EqualizerModel state = State();
    state.equalizer.edges[0].slopeCode = 12;
    auto description = container::EqualizerFromModel(state);
    ASSERT_TRUE(description) << description.Error();
    EXPECT_EQ(description->edges[0].slopeCode, 6);

    const float unknown[4] = { 1, 2, 3, 4 };
    std::copy(unknown, unknown + 4, state.sectionQ[0]);
    EXPECT_FALSE(container::EqualizerFromModel(state));
}

// A typed model has no missing rows; a bad value is named by the check.
TEST(EqualizerState, BadValuesAreNamed)
{
    EqualizerModel state = State();
    state.equalizer.bands[1].F = std::numeric_limits<float>::quiet_NaN();
    auto description = container::EqualizerFromModel(state);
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
