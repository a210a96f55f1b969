/*
 * Turns interleaved samples into one averaged level per frequency bin. A single FFTW plan is bound
 * to one input and one output buffer, which each window of each channel passes through in turn.
 * The squared magnitudes add up in a running sum, which is divided by the number of transforms and
 * converted to dB at the end.
 */
#include "audio/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vandrel::container {

namespace {

constexpr int WindowSize = 4096;
constexpr double FloorDb = -200;

struct FreeFftw {
    void operator()(void* memory) const { fftw_free(memory); }
};
struct DestroyPlan {
    void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
};

}

std::vector<SpectrumPoint> LongTermAverageSpectrum(const AudioData& audio)
{
    const int64_t frames = audio.frames();
    if (frames == 0 || audio.channels < 1 || audio.sampleRate < 1)
        return {};
    std::unique_ptr<double, FreeFftw> input(static_cast<double*>(fftw_malloc(sizeof(double) * WindowSize)));
    std::unique_ptr<fftw_complex, FreeFftw> output(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (WindowSize / 2 + 1))));
    if (!input || !output)
        throw std::bad_alloc();
    // The plan keeps the addresses of both buffers, so they must outlive it; declared after them,
    // it is destroyed first.
    std::unique_ptr<std::remove_pointer_t<fftw_plan>, DestroyPlan> plan(fftw_plan_dft_r2c_1d(WindowSize, input.get(), output.get(), FFTW_ESTIMATE));
    if (!plan)
        throw std::runtime_error("FFTW made no plan for a window of " + std::to_string(WindowSize) + " samples");

    std::vector<double> window(WindowSize);
    double windowSum = 0;
    for (int n = 0; n < WindowSize; ++n) {
        window[static_cast<size_t>(n)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / WindowSize);
        windowSum += window[static_cast<size_t>(n)];
    }
    // A sine of amplitude 1 puts windowSum / 2 into its bin: scaled to 1.
    const double scale = 2 / windowSum;

    std::vector<double> power(WindowSize / 2 + 1, 0.0);
    int64_t windows = 0;
    // Audio shorter than a window is one zero-padded window.
    for (int64_t start = 0; start == 0 || start + WindowSize <= frames; start += WindowSize / 2) {
        for (int c = 0; c < audio.channels; ++c) {
            for (int n = 0; n < WindowSize; ++n) {
                const int64_t frame = start + n;
                const double sample = frame < frames ? audio.samples[static_cast<size_t>(frame * audio.channels + c)] : 0.0;
                // One NaN or infinity would spread to every bin and stay in the sum, so it counts
                // as silence.
                input.get()[n] = std::isfinite(sample) ? sample * window[static_cast<size_t>(n)] : 0.0;
            }
            fftw_execute(plan.get());
            for (size_t k = 0; k < power.size(); ++k) {
                const double re = output.get()[k][0] * scale, im = output.get()[k][1] * scale;
                // Adding power, not amplitude, keeps channels of opposite phase from cancelling.
                power[k] += re * re + im * im;
            }
            ++windows;
        }
    }
    std::vector<SpectrumPoint> points;
    points.reserve(WindowSize / 2 - 1);
    // DC and Nyquist have no mirrored bin, so the factor 2 in the scale would overstate them.
    for (size_t k = 1; k < WindowSize / 2; ++k) {
        const double mean = power[k] / static_cast<double>(windows);
        const double dB = mean > 0 ? std::max(FloorDb, 10 * std::log10(mean)) : FloorDb;
        // At 48 kHz the bins lie 11.71875 Hz apart.
        points.push_back({ static_cast<double>(k) * audio.sampleRate / WindowSize, dB });
    }
    return points;
}

}
