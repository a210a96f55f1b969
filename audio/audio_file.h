#pragma once

// Audio files as both containers use them: read whole with libsndfile (any
// format it reads), run through the equalizer, written back in the format
// they came in. A file is untrusted input: every failure is a message,
// never a crash, and a failed write leaves nothing behind.

#include "framework/com/result.h"
#include "vandrel/Dsp.h"

#include <filesystem>
#include <string>
#include <string_view>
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
// Nor more than this many for each byte of the file: uncompressed samples
// take a byte or more, and coders reach a few hundred only on silence. So
// what a file makes us hold is bounded by 4 KiB a byte of it.
inline constexpr int64_t MaxAudioSamplesPerByte = 1024;

// Only a regular file ("-" is a file of that name, not standard input). The
// length its header states is checked against the caps and, for
// uncompressed samples, the file's size before anything is allocated; the
// samples are read in blocks, so what is held follows what the file really
// holds. A file of no frames, or of fewer than its header states, is
// refused.
vandrel::com::Result<AudioData> ReadAudioFile(const std::filesystem::path&);
// The same from the bytes of a file; `name` stands for its path in messages.
vandrel::com::Result<AudioData> DecodeAudio(std::string_view bytes, const std::string& name);

// Encodes in memory and writes the file whole (framework/atomic_file.h).
vandrel::com::Result<void> WriteAudioFile(const std::filesystem::path&, const AudioData&);

// Runs the equalizer over the audio at its sample rate, from the first
// sample on. Fails, leaving the audio as it was, when the description does
// not pass the check at that rate.
vandrel::com::Result<void> ApplyEqualizer(AudioData&, const dsp::EqualizerDescription&);

}
