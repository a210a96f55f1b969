#include "audio/audio_file.h"

#include "framework/atomic_file.h"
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

}

vandrel::com::Result<AudioData> ReadAudioFile(const std::filesystem::path& path)
{
    if (framework::ContainsNul(path.native()))
        return Failure { "an audio file name may not contain a NUL character" };
    SF_INFO info {};
    File file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file)
        return Failure { "cannot read " + Named(path) + ": " + sf_strerror(nullptr) };
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return Failure { "cannot read " + Named(path) + ": no audio in it" };
    if (info.frames > MaxAudioSamples / info.channels)
        return Failure { "cannot read " + Named(path) + ": longer than " + std::to_string(MaxAudioSamples) + " samples" };
    AudioData audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.resize(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file.get(), audio.samples.data(), info.frames);
    if (read != info.frames || sf_error(file.get()) != SF_ERR_NO_ERROR)
        return Failure { "cannot read " + Named(path) + ": " + sf_strerror(file.get()) };
    return audio;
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
