// The audio worklet's filters: dsp/'s Processor behind a C interface of
// fixed buffers, so that the worklet's process() hands samples over and
// allocates nothing. Sections arrive designed (the element's module designs
// them from the control's equalizer) and are published as the desktop's
// plugin publishes them, so a change is heard with the same ramp.

#include "vandrel/Dsp.h"

#include <emscripten.h>

#include <new>

namespace {

constexpr int Channels = 2;
// A render quantum of Web Audio is 128 frames; a little room beyond it.
constexpr int MaxFrames = 1024;
// Per section: active, b0, b1, b2, a1, a2; then the sample rate.
constexpr int Stride = 6;

double coefficients[vandrel::dsp::MaxSections * Stride + 1];
float samples[Channels][MaxFrames];
float* channels[Channels] = { samples[0], samples[1] };
alignas(vandrel::dsp::Processor) unsigned char storage[sizeof(vandrel::dsp::Processor)];
vandrel::dsp::Processor* processor = nullptr;
vandrel::dsp::SectionSet set;

}

extern "C" {

EMSCRIPTEN_KEEPALIVE int vandrel_dsp_start()
{
    if (!processor)
        processor = new (storage) vandrel::dsp::Processor(Channels);
    return processor != nullptr;
}

EMSCRIPTEN_KEEPALIVE double* vandrel_dsp_coefficients() { return coefficients; }

EMSCRIPTEN_KEEPALIVE float* vandrel_dsp_channel(int channel) { return samples[channel == 1 ? 1 : 0]; }

EMSCRIPTEN_KEEPALIVE int vandrel_dsp_max_frames() { return MaxFrames; }

// The sections written into vandrel_dsp_coefficients() become the newest
// set: ramped in as on the desktop, or (`jump`, before the first block) at
// once, so the first sample is already filtered.
EMSCRIPTEN_KEEPALIVE void vandrel_dsp_publish(int jump)
{
    for (int i = 0; i < vandrel::dsp::MaxSections; ++i) {
        const double* c = coefficients + i * Stride;
        set.active[static_cast<size_t>(i)] = c[0] != 0;
        set.sections[static_cast<size_t>(i)] = { c[1], c[2], c[3], c[4], c[5] };
    }
    set.sampleRate = coefficients[vandrel::dsp::MaxSections * Stride];
    processor->Publish(set);
    if (jump)
        processor->Reset();
}

EMSCRIPTEN_KEEPALIVE int vandrel_dsp_process(int channelCount, int frames)
{
    if (!processor || frames < 0 || frames > MaxFrames)
        return 0;
    return processor->ProcessPlanar(channels, channelCount, frames) ? 1 : 0;
}
}
