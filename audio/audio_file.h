#pragma once

// Audio files as both containers use them: read whole with libsndfile (any
// format it reads), run through the equalizer, written back in the format
// they came in. A file is untrusted input: every failure is a message,
// never a crash, and a failed write leaves nothing behind.

#include "framework/com/result.h"
#include "vandrel/Dsp.h"

#include <filesystem>
#include <vector>

namespace vandrel::container {

struct AudioData {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;              // libsndfile's format code, to write the same
    std::vector<float> samples;  // interleaved, channel fastest
    int64_t frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// At most this many samples (1 GiB of floats) are read.
inline constexpr int64_t MaxAudioSamples = int64_t(1) << 28;

vandrel::com::Result<AudioData> ReadAudioFile(const std::filesystem::path&);

// Encodes in memory and writes the file whole (framework/atomic_file.h).
vandrel::com::Result<void> WriteAudioFile(const std::filesystem::path&, const AudioData&);

// Runs the equalizer over the audio at its sample rate, from the first
// sample on. Fails, leaving the audio as it was, when the description does
// not pass the check at that rate.
vandrel::com::Result<void> ApplyEqualizer(AudioData&, const dsp::EqualizerDescription&);

}
