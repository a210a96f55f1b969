// Audio files read and written whole, and their long-term average spectrum.

#include "audio/audio_file.h"
#include "audio/spectrum.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

using namespace vandrel;

// Builds audio in memory, sends it through the file writer and reader and then the equalizer, and
// separately measures its spectrum. The audio read back, not the generated floats, is the
// reference for the equalizer checks, because 24-bit FLAC rounds the samples. ApplyEqualizer works
// in place, so each call gets its own copy.
TEST(AudioFile, RoundTripAndFlatEqualizer)
{
    container::AudioData audio;
    audio.sampleRate = 44100;
    audio.channels = 3;
    audio.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    // 5000 frames of three interleaved channels; the 0.3 amplitude keeps clear of clipping.
    for (int n = 0; n < 3 * 5000; ++n)
        audio.samples.push_back(static_cast<float>(0.3 * std::sin(0.01 * n)));
    const auto path = std::filesystem::path(VANDREL_BINARY_DIR) / "audio-test" / "three.flac";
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
    // Only the stated rate changes; the samples stay, so they can still be compared after the
    // refusal.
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
    // 1500 Hz on bin 128 makes a bin 11.71875 Hz, so 48000 Hz spans 4096 bins; the 2047 points are
    // those strictly between 0 Hz and 24000 Hz.
    ASSERT_EQ(points.size(), 2047u);
    const auto peak = std::max_element(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.dB < b.dB; });
    EXPECT_DOUBLE_EQ(peak->frequency, 1500);
    EXPECT_NEAR(peak->dB, 0, 0.01);

    container::AudioData silence = audio;
    std::fill(silence.samples.begin(), silence.samples.end(), 0.0f);
    // Silence reads a finite floor, not the minus infinity that a logarithm of zero would give.
    EXPECT_EQ(container::LongTermAverageSpectrum(silence).front().dB, -200);
    EXPECT_TRUE(container::LongTermAverageSpectrum(container::AudioData {}).empty());
}
