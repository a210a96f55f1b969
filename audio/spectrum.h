#pragma once

// The long-term average spectrum of audio, for the analyzer behind the
// curve: Welch's method with FFTW (Hann windows of 4096 samples, half
// overlapping), power averaged over the windows and the channels.

#include "audio/audio_file.h"

#include <vector>

namespace vandrel::container {

struct SpectrumPoint {
    double frequency;  // Hz
    double dB;         // a full-scale sine reads 0 dB; no power reads -200 dB
};

// One point a bin from the first above DC to the last below Nyquist; none
// for audio without samples.
std::vector<SpectrumPoint> LongTermAverageSpectrum(const AudioData&);

}
