#include "audio/audio_file.h"

#include "framework/atomic_file.h"
#include "framework/checked_file.h"
#include "framework/text.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace vandrel::container {

using vandrel::com::Failure;

namespace {

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, CloseFile>;

// A growing byte buffer that libsndfile writes through its virtual I/O, so
// the encoded file can go to the disk whole.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? Length(user)
                                                                                     : 0;
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    file->position = target;
    return target;
}

sf_count_t Read(void* destination, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available = std::max<sf_count_t>(0, Length(user) - file->position);
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, available);
    if (taken > 0)
        std::memcpy(destination, file->bytes.data() + file->position, static_cast<size_t>(taken));
    file->position += taken;
    return taken;
}

sf_count_t Write(const void* source, sf_count_t count, void* user)
{
    auto* file = static_cast<MemoryFile*>(user);
    if (count <= 0)
        return 0;
    const auto end = static_cast<size_t>(file->position + count);
    if (end > file->bytes.size())
        file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, source, static_cast<size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::string Named(const std::filesystem::path& path) { return path.string(); }

// The bytes a sample takes in the file for the uncompressed encodings, 0
// for the compressed ones, whose length the file's size does not bound.
int64_t StoredBytesPerSample(int format)
{
    // FLAC names its sample width with the PCM codes.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

}

namespace {

// The decoding, from a file or from memory: the header's claims checked
// against the cap and the `bytes` the file holds, then the samples read in
// blocks.
vandrel::com::Result<AudioData> Decode(SNDFILE* file, const SF_INFO& info, uint64_t bytes, const std::string& name)
{
    auto failure = [&](const std::string& why) { return Failure { "cannot read " + name + ": " + why }; };
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return failure("no audio in it");
    // However well a file is compressed, its samples are bounded by its
    // size, so a header cannot make us hold more than a multiple of it.
    const auto fileBytes = static_cast<int64_t>(std::min<uint64_t>(bytes, uint64_t(1) << 40));
    const int64_t maximumSamples = std::min(MaxAudioSamples, fileBytes * MaxAudioSamplesPerByte);
    const int64_t maximumFrames = maximumSamples / info.channels;
    if (info.frames > MaxAudioSamples / info.channels)
        return failure("longer than " + std::to_string(MaxAudioSamples) + " samples");
    const int64_t stored = StoredBytesPerSample(info.format);
    if (info.frames > maximumFrames || (stored > 0 && info.frames > fileBytes / stored / info.channels))
        return failure("its header states " + std::to_string(info.frames) + " frames, more than the file's " + std::to_string(fileBytes) + " bytes hold");
    AudioData audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    // Uncompressed, the header's length is now known to fit the file;
    // compressed, only what is decoded is held.
    if (stored > 0)
        audio.samples.reserve(static_cast<size_t>(info.frames * info.channels));
    constexpr int64_t BlockFrames = 65536;
    // Uncompressed, libsndfile reads no more than the header states, and the
    // reservation holds it; else one frame past the limit tells a file at it
    // from a longer one.
    const int64_t lastFrame = stored > 0 ? info.frames : maximumFrames + 1;
    int64_t frames = 0;
    while (frames < lastFrame) {
        const int64_t wanted = std::min(BlockFrames, lastFrame - frames);
        audio.samples.resize(static_cast<size_t>((frames + wanted) * info.channels));
        const sf_count_t read = sf_readf_float(file, audio.samples.data() + frames * info.channels, wanted);
        if (read < 0 || sf_error(file) != SF_ERR_NO_ERROR)
            return failure(sf_strerror(file));
        frames += read;
        if (frames > maximumFrames) {
            return failure(maximumSamples < MaxAudioSamples ? "more than " + std::to_string(MaxAudioSamplesPerByte) + " samples a byte"
                                                            : "longer than " + std::to_string(MaxAudioSamples) + " samples");
        }
        if (read < wanted)
            break;
    }
    audio.samples.resize(static_cast<size_t>(frames * info.channels));
    audio.samples.shrink_to_fit();
    if (frames == 0)
        return failure("no audio in it");
    // An MPEG stream's length is an estimate; every other header's is exact.
    if (frames < info.frames && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
        return failure("its header states " + std::to_string(info.frames) + " frames, the file holds " + std::to_string(frames));
    return audio;
}

}

vandrel::com::Result<AudioData> ReadAudioFile(const std::filesystem::path& path)
{
    if (framework::ContainsNul(path.native()))
        return Failure { "an audio file name may not contain a NUL character" };
    // Opened here, not by libsndfile: it would take "-" for standard input
    // and wait on a FIFO.
    framework::CheckedFile checked(path);
    if (!checked.IsOpen())
        return Failure { "cannot read " + Named(path) + ": " + checked.Reason() };
    SF_INFO info {};
    File file(sf_open_fd(checked.Descriptor(), SFM_READ, &info, SF_FALSE));
    if (!file)
        return Failure { "cannot read " + Named(path) + ": " + sf_strerror(nullptr) };
    return Decode(file.get(), info, checked.Size(), Named(path));
}

vandrel::com::Result<AudioData> DecodeAudio(std::string_view bytes, const std::string& name)
{
    MemoryFile memory { std::string(bytes) };
    SF_VIRTUAL_IO io { Length, Seek, Read, Write, Tell };
    SF_INFO info {};
    File file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file)
        return Failure { "cannot read " + name + ": " + sf_strerror(nullptr) };
    return Decode(file.get(), info, bytes.size(), name);
}

vandrel::com::Result<void> WriteAudioFile(const std::filesystem::path& path, const AudioData& audio)
{
    if (framework::ContainsNul(path.native()))
        return Failure { "an audio file name may not contain a NUL character" };
    SF_INFO info {};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = audio.format;
    if (!sf_format_check(&info))
        return Failure { "cannot write " + Named(path) + ": libsndfile cannot write this format" };
    MemoryFile memory;
    SF_VIRTUAL_IO io { Length, Seek, Read, Write, Tell };
    {
        File file(sf_open_virtual(&io, SFM_WRITE, &info, &memory));
        if (!file)
            return Failure { "cannot write " + Named(path) + ": " + sf_strerror(nullptr) };
        // Louder than full scale clips instead of wrapping round in integer formats.
        sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const sf_count_t frames = audio.frames();
        if (sf_writef_float(file.get(), audio.samples.data(), frames) != frames)
            return Failure { "cannot write " + Named(path) + ": " + sf_strerror(file.get()) };
    }
    if (auto error = framework::WriteFileAtomically(path, memory.bytes))
        return Failure { *error };
    return {};
}

vandrel::com::Result<void> ApplyEqualizer(AudioData& audio, const dsp::EqualizerDescription& description)
{
    if (auto error = dsp::CheckDescription(description, audio.sampleRate))
        return Failure { *error };
    if (audio.channels < 1 || audio.channels > 1024)
        return Failure { "cannot filter " + std::to_string(audio.channels) + " channels (1 to 1024)" };
    dsp::Processor processor(audio.channels);
    processor.Publish(dsp::Design(description, audio.sampleRate));
    processor.Reset();
    constexpr int64_t Block = 4096;
    const int64_t frames = audio.frames();
    for (int64_t done = 0; done < frames; done += Block) {
        const auto count = static_cast<int>(std::min(Block, frames - done));
        processor.ProcessInterleaved(audio.samples.data() + done * audio.channels, audio.channels, count);
    }
    return {};
}

}
