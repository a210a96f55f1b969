// The audio commands: sections, process and spectrum, on the current control.

#include "audio/audio_file.h"
#include "cli_fixture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>

using namespace cli_test;
using nlohmann::json;

namespace {

// A script argument: a JSON string literal.
std::string Argument(const std::string& text) { return json(text).dump(); }

// A tone on a bin of the spectrum's windows at 48 kHz, near 1 kHz.
constexpr double ToneHz = 48000.0 * 85 / 4096;

// A second of the tone at half scale, 16-bit stereo WAV.
std::filesystem::path ToneFile(const std::string& name, int rate = 48000)
{
    vandrel::container::AudioData audio;
    audio.sampleRate = rate;
    audio.channels = 2;
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    for (int n = 0; n < rate; ++n) {
        const auto sample = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * ToneHz * n / rate));
        audio.samples.push_back(sample);
        audio.samples.push_back(sample);
    }
    auto path = WorkDir() / name;
    EXPECT_TRUE(vandrel::container::WriteAudioFile(path, audio));
    return path;
}

// The level of the long-term spectrum at the tone.
double LevelAtTone(const json& spectrum)
{
    double best = 1e9, level = -1e9;
    for (const auto& point : spectrum) {
        const double distance = std::fabs(point[0].get<double>() - ToneHz);
        if (distance < best)
            best = distance, level = point[1].get<double>();
    }
    return level;
}

class AudioCommands : public ::testing::Test {
protected:
    void SetUp() override { session.Run("new\n"); }
    Container session;
};

}

TEST_F(AudioCommands, SectionsFollowTheBandsAndEdges)
{
    // One band at 1 kHz, both edges on at 24 dB an octave (slope code 3: two
    // sections each), the low-pass at 2 kHz, where one digital section
    // follows each analog one.
    session.Run("put EQ_Number 1\nput EQ_Index 0\nput EQ_F 1000\nput EQ_dB 6\nput EQ_Type 0\nput HLP_Type 2\nput LP_F 2000\nput LP_Enable true\nput HP_Enable true\n");
    // The switches print their change notifications first.
    json sections = session.Run("sections 48000\n").back()["sections"];
    ASSERT_EQ(sections.size(), 5u) << sections.dump();
    for (const auto& section : sections)
        ASSERT_EQ(section.size(), 5u);

    json off = session.Run("put LP_Enable false\nput HP_Enable false\nsections 96000\n").back()["sections"];
    EXPECT_EQ(off.size(), 1u) << off.dump();

    json error = Single(session.Run("sections 1000\n"));
    EXPECT_EQ(error["code"], 1000);
    EXPECT_NE(error["error"].get<std::string>().find("sample rate 1000 Hz"), std::string::npos) << error.dump();
}

TEST_F(AudioCommands, ProcessWritesTheSameFormatThroughTheEqualizer)
{
    const auto in = ToneFile("tone.wav");
    const auto out = WorkDir() / "tone-cut.wav";
    std::filesystem::remove(out);
    session.Run("put EQ_Number 1\nput EQ_Index 0\nput EQ_F " + std::to_string(ToneHz) + "\nput EQ_Q 1\nput EQ_dB -12\nput EQ_Type 0\n");
    EXPECT_TRUE(session.Run("process " + Argument(in.string()) + " " + Argument(out.string()) + "\n").empty());
    auto written = vandrel::container::ReadAudioFile(out);
    ASSERT_TRUE(written) << written.Error();
    EXPECT_EQ(written->format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(written->channels, 2);
    EXPECT_EQ(written->sampleRate, 48000);

    const double before = LevelAtTone(Single(session.Run("spectrum " + Argument(in.string()) + "\n"))["spectrum"]);
    const double after = LevelAtTone(Single(session.Run("spectrum " + Argument(out.string()) + "\n"))["spectrum"]);
    EXPECT_NEAR(before, 20 * std::log10(0.5), 0.5);
    EXPECT_NEAR(after - before, -12, 0.2);
}

TEST_F(AudioCommands, BadFilesGiveAnErrorLineAndWriteNothing)
{
    const auto corrupt = WorkDir() / "corrupt.wav";
    std::ofstream(corrupt) << "RIFF, but not really";
    const auto out = WorkDir() / "never.wav";
    std::filesystem::remove(out);
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        { "corrupt file", "process " + Argument(corrupt.string()) + " " + Argument(out.string()) },
        { "missing file", "process " + Argument((WorkDir() / "missing.wav").string()) + " " + Argument(out.string()) },
        { "rate the filters do not take", "process " + Argument(ToneFile("tone-4k.wav", 4000).string()) + " " + Argument(out.string()) },
        { "spectrum of a corrupt file", "spectrum " + Argument(corrupt.string()) },
    };
    for (const Case& c : cases) {
        json error = Single(session.Run(c.line + "\n"));
        EXPECT_EQ(error["code"], 1002) << c.name << ": " << error.dump();
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
    }
}
