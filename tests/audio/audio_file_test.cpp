// Audio files whose headers lie, or that are not files at all: each is
// refused with a message before anything sized by the header is allocated,
// and what is read never holds more than the file's bytes account for.

#include "audio/audio_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace vandrel;

namespace {

std::filesystem::path Folder()
{
    auto folder = std::filesystem::path(VANDREL_BINARY_DIR) / "container-test" / "audio";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// `frames` of a quiet ramp, mono, in `format`, as the bytes of the file.
std::string Encoded(int format, int frames)
{
    container::AudioData audio;
    audio.sampleRate = 8000;
    audio.channels = 1;
    audio.format = format;
    for (int n = 0; n < frames; ++n)
        audio.samples.push_back(static_cast<float>(n % 100) / 1000);
    auto path = Folder() / "encoded";
    EXPECT_TRUE(container::WriteAudioFile(path, audio));
    return Bytes(path);
}

void PutBigEndian32(std::string& bytes, size_t at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + static_cast<size_t>(b)] = static_cast<char>(value >> (24 - 8 * b));
}

// The growth of the peak memory while `body` runs, in MiB, measured in a
// child so that what earlier tests took does not hide it.
template<typename Body>
int PeakGrowthMiB(Body body)
{
    pid_t child = ::fork();
    if (child == 0) {
        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        body();
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        ::_exit(static_cast<int>(std::min<long>(255, (after.ru_maxrss - before.ru_maxrss) / 1024)));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}

TEST(AudioFile, HostileHeadersAreRefusedBeforeTheyAllocate)
{
    // A FLAC file whose STREAMINFO states 2^28 samples: the 36-bit count
    // ends the 8 bytes from offset 18.
    std::string flac = Encoded(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 100);
    ASSERT_EQ(flac.substr(0, 4), "fLaC");
    flac[21] = static_cast<char>(flac[21] & 0xF0);
    PutBigEndian32(flac, 22, uint32_t(1) << 28);
    // An AU file of 100 samples whose header states a data size beyond the
    // file, which libsndfile reads as no frames (and `process` wrote back as
    // an empty file).
    std::string au = Encoded(SF_FORMAT_AU | SF_FORMAT_PCM_16, 100);
    ASSERT_EQ(au.substr(0, 4), ".snd");
    PutBigEndian32(au, 8, 0x80000000);
    std::string empty = Encoded(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        { "FLAC stating 2^28 samples", flac, "frames, more than the file's" },
        { "AU stating more data than it holds", au, "no audio in it" },
        { "WAV of no frames", empty, "no audio in it" },
        { "not audio", "RIFF....WAVEfmt ", "" },
    };
    for (const Case& c : cases) {
        auto decoded = container::DecodeAudio(c.bytes, "x");
        ASSERT_FALSE(decoded) << c.name << ": " << decoded->frames() << " frames";
        EXPECT_EQ(decoded.Error().rfind("cannot read x: ", 0), 0u) << decoded.Error();
        EXPECT_NE(decoded.Error().find(c.reason), std::string::npos) << c.name << ": " << decoded.Error();
        auto path = Folder() / "hostile";
        std::ofstream(path, std::ios::binary) << c.bytes;
        auto read = container::ReadAudioFile(path);
        ASSERT_FALSE(read) << c.name;
        EXPECT_NE(read.Error().find(c.reason), std::string::npos) << c.name << ": " << read.Error();
    }
    // The FLAC file's claim took 1 GiB before it was checked.
    auto path = Folder() / "claims.flac";
    std::ofstream(path, std::ios::binary) << flac;
    const int growth = PeakGrowthMiB([&] { (void)container::ReadAudioFile(path); });
    EXPECT_GE(growth, 0);
    EXPECT_LT(growth, 64);
}

// Only regular files are audio files: "-" is not standard input, and a FIFO
// is refused without waiting for a writer.
TEST(AudioFile, OnlyRegularFilesAreRead)
{
    auto fifo = Folder() / "fifo";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    auto read = container::ReadAudioFile(fifo);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.Error(), "cannot read " + fifo.string() + ": not a regular file");
    std::filesystem::remove(fifo);

    auto dash = container::ReadAudioFile("-");
    ASSERT_FALSE(dash);
    EXPECT_EQ(dash.Error(), "cannot read -: No such file or directory");
    EXPECT_NE(::fcntl(0, F_GETFD), -1) << "standard input stays open";
}

// A file that tells the truth reads whole, in blocks, however long,
// compressed or not.
TEST(AudioFile, LongFilesReadWhole)
{
    const int frames = 200000;
    for (int format : { SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24 }) {
        auto decoded = container::DecodeAudio(Encoded(format, frames), "long");
        ASSERT_TRUE(decoded) << decoded.Error();
        EXPECT_EQ(decoded->frames(), frames);
        EXPECT_NEAR(decoded->samples[frames - 1], static_cast<float>((frames - 1) % 100) / 1000, 1e-4);
        EXPECT_EQ(decoded->samples.capacity(), decoded->samples.size());
    }
}

// An uncompressed file's samples are held once: reserved as its header
// states, once that fits the file, and never grown past it.
TEST(AudioFile, UncompressedFilesAreHeldOnce)
{
    // 8 Mi float samples, 32 MiB, of silence.
    const uint32_t samples = 8u << 20;
    std::string header = "RIFF....WAVEfmt ";
    auto little = [&](uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b)
            header += static_cast<char>(value >> (8 * b));
    };
    little(16, 4);
    little(3, 2);  // IEEE float
    little(1, 2);
    little(48000, 4);
    little(48000 * 4, 4);
    little(4, 2);
    little(32, 2);
    header += "data";
    little(samples * 4, 4);
    const uint32_t riff = static_cast<uint32_t>(header.size() - 8 + samples * 4);
    for (int b = 0; b < 4; ++b)
        header[4 + static_cast<size_t>(b)] = static_cast<char>(riff >> (8 * b));
    auto path = Folder() / "silence.wav";
    {
        std::ofstream file(path, std::ios::binary);
        file << header;
        const std::string zeros(1 << 20, '\0');
        for (uint32_t written = 0; written < samples * 4; written += static_cast<uint32_t>(zeros.size()))
            file << zeros;
    }
    const int growth = PeakGrowthMiB([&] {
        auto read = container::ReadAudioFile(path);
        if (!read || read->frames() != samples)
            ::_exit(254);
    });
    ASSERT_NE(growth, 254) << "not read whole";
    EXPECT_GE(growth, 30);
    EXPECT_LT(growth, 48) << "32 MiB of samples held more than once";
    std::filesystem::remove(path);
}
