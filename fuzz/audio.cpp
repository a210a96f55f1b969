// An audio file as `process`, `spectrum` and the demo read it, from memory:
// libsndfile's decoders behind the checks of what the header states, the
// long-term spectrum of what was read, and the file written back in its
// format.
//
// Invariants: a file is refused with a message that names it, or read as at
// least one frame of 1 or more channels at a rate above 0; what is held is
// at most MaxAudioSamplesPerByte samples a byte of the file (4 KiB of floats
// a byte: memory bounded by that multiple of the input), and no more than
// it uses; the spectrum has finite frequencies, ascending; audio written
// back reads again as as many frames and channels.

#include "fuzz/support.h"

#include "audio/audio_file.h"
#include "audio/spectrum.h"

#include <cmath>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vandrel;
    using fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto audio = container::DecodeAudio(bytes, "input");
    if (!audio) {
        Check(audio.Error().rfind("cannot read input: ", 0) == 0, "a refusal that does not name the file: " + audio.Error());
        return 0;
    }
    const container::AudioData& read = audio.Value();
    Check(read.frames() > 0 && read.channels > 0 && read.sampleRate > 0, "audio read without frames, channels or a rate");
    Check(read.samples.size() == static_cast<size_t>(read.frames() * read.channels), "samples that are not whole frames");
    Check(static_cast<int64_t>(read.samples.size()) <= static_cast<int64_t>(size) * container::MaxAudioSamplesPerByte,
        "more samples held than the file's bytes account for");
    Check(read.samples.capacity() == read.samples.size(), "more held than the samples use");

    double last = 0;
    for (const auto& point : container::LongTermAverageSpectrum(read)) {
        Check(std::isfinite(point.frequency) && point.frequency > last, "a spectrum point out of order or not finite");
        last = point.frequency;
    }

    // Small enough to write back at the fuzzer's pace.
    if (read.samples.size() <= 65536) {
        const auto file = fuzz::ScratchFolder() / "audio";
        if (container::WriteAudioFile(file, read)) {
            auto again = container::ReadAudioFile(file);
            Check(static_cast<bool>(again), "audio written back does not read: " + (again ? std::string() : again.Error()));
            Check(again->channels == read.channels && again->frames() == read.frames(), "audio written back reads as other frames");
        }
    }
    return 0;
}
