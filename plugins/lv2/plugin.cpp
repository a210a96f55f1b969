// The LV2 plugin: the control ports describe an equalizer; the host's worker
// thread designs its filters and hands them to the processor, which the
// audio thread runs. run() never designs, allocates, locks or waits.

#include "plugins/lv2/equalizer_ports.h"
#include "plugins/lv2/ports.h"

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace vandrel;
using namespace vandrel::lv2;

static_assert(std::is_trivially_copyable_v<dsp::EqualizerDescription>, "descriptions travel through the worker's ring");

// The bypass and the output gain glide over this long, so neither clicks.
constexpr double GlideSeconds = 0.01;
// run() works through its block in pieces of at most this many frames, for
// the dry copy the bypass fades against.
constexpr int Piece = 256;

// Sets flush-to-zero and denormals-are-zero for the life of one run() and
// puts the host's mode back after.
class DenormalsOff {
public:
#if defined(__SSE__)
    DenormalsOff()
        : m_saved(_mm_getcsr())
    {
        _mm_setcsr(m_saved | 0x8040);
    }
    ~DenormalsOff() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

// Moves value towards target by at most step.
float Glide(float value, float target, float step)
{
    if (value < target)
        return std::min(target, value + step);
    return std::max(target, value - step);
}

struct Plugin {
    Plugin(int channelCount, double sampleRate, LV2_Worker_Schedule* schedule)
        : channels(channelCount)
        , rate(sampleRate)
        , worker(schedule)
        , processor(channelCount)
        , glideStep(static_cast<float>(1.0 / std::max(1.0, GlideSeconds * sampleRate)))
    {
    }

    int channels;
    double rate;
    LV2_Worker_Schedule* worker;
    std::array<const float*, ControlPortCount> controls {};
    std::array<const float*, 2> inputs {};
    std::array<float*, 2> outputs {};

    dsp::Processor processor;
    // The worker thread's: designs only the sections that changed.
    dsp::Designer designer;

    // The audio thread's.
    std::array<float, ControlPortCount> values {};
    dsp::EqualizerDescription sent {};
    bool everSent = false;
    float wet = 1;  // 0 bypassed .. 1 equalized
    float targetWet = 1;
    float gain = 1;  // linear output gain
    float gainTarget = 1;
    float gainStep = 0;
    float glideStep;  // of wet, per frame
    std::array<std::array<float, Piece>, 2> dry {};

    void ReadControls()
    {
        for (int i = 0; i < ControlPortCount; ++i) {
            const float* port = controls[static_cast<size_t>(i)];
            values[static_cast<size_t>(i)] = port ? *port : ControlPorts()[static_cast<size_t>(i)].defaultValue;
        }
    }

    // Designs and installs the equalizer at once, outside the audio thread.
    void Install(const dsp::EqualizerDescription& description)
    {
        processor.Publish(designer.Update(description, rate));
    }

    float TargetGain() const
    {
        return static_cast<float>(std::pow(10.0, PortValue(OutputGain, values[OutputGain]) / 20.0));
    }

    float TargetWet() const { return PortValue(Enabled, values[Enabled]); }

    bool Mixing() const { return wet != 1 || targetWet != 1 || gain != 1 || gainTarget != 1; }

    // Fades between the filtered and the dry signal and applies the output
    // gain, each gliding to its target.
    void Mix(const std::array<float*, 2>& wetChannels, const std::array<const float*, 2>& dryChannels, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            wet = Glide(wet, targetWet, glideStep);
            gain = Glide(gain, gainTarget, gainStep);
            for (int c = 0; c < channels; ++c) {
                const auto cc = static_cast<size_t>(c);
                float& out = wetChannels[cc][i];
                out = (wet * out + (1 - wet) * dryChannels[cc][i]) * gain;
            }
        }
    }
};

bool Same(const dsp::EqualizerDescription& a, const dsp::EqualizerDescription& b)
{
    if (a.bandCount != b.bandCount)
        return false;
    for (int i = 0; i < a.bandCount; ++i) {
        const dsp::Band& x = a.bands[static_cast<size_t>(i)];
        const dsp::Band& y = b.bands[static_cast<size_t>(i)];
        if (x.frequency != y.frequency || x.q != y.q || x.gainDb != y.gainDb || x.type != y.type || x.enabled != y.enabled)
            return false;
    }
    for (size_t e = 0; e < a.edges.size(); ++e) {
        if (a.edges[e].cutoff != b.edges[e].cutoff || a.edges[e].enabled != b.edges[e].enabled || a.edges[e].slopeCode != b.edges[e].slopeCode)
            return false;
    }
    return true;
}

LV2_Handle Instantiate(int channels, double rate, const LV2_Feature* const* features)
{
    LV2_Worker_Schedule* schedule = nullptr;
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
            schedule = static_cast<LV2_Worker_Schedule*>(features[i]->data);
    }
    if (!schedule || !std::isfinite(rate) || rate < dsp::MinSampleRate || rate > dsp::MaxSampleRate)
        return nullptr;
    return new (std::nothrow) Plugin(channels, rate, schedule);
}

template<int Channels>
LV2_Handle InstantiateVariant(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    return Instantiate(Channels, rate, features);
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    auto& plugin = *static_cast<Plugin*>(handle);
    if (port < ControlPortCount) {
        plugin.controls[port] = static_cast<const float*>(data);
        return;
    }
    // Audio ports: in, out for each channel in turn.
    const uint32_t audio = port - ControlPortCount;
    const uint32_t channel = audio / 2;
    if (channel >= static_cast<uint32_t>(plugin.channels))
        return;
    if (audio % 2 == 0)
        plugin.inputs[channel] = static_cast<const float*>(data);
    else
        plugin.outputs[channel] = static_cast<float*>(data);
}

// The equalizer the ports describe from the first sample on, with no fade.
void Activate(LV2_Handle handle)
{
    auto& plugin = *static_cast<Plugin*>(handle);
    plugin.ReadControls();
    plugin.sent = DescribeEqualizer(plugin.values);
    plugin.everSent = true;
    plugin.Install(plugin.sent);
    plugin.processor.Reset();
    plugin.wet = plugin.targetWet = plugin.TargetWet();
    plugin.gain = plugin.gainTarget = plugin.TargetGain();
}

void Run(LV2_Handle handle, uint32_t sampleCount)
{
    DenormalsOff denormalsOff;
    auto& plugin = *static_cast<Plugin*>(handle);
    plugin.ReadControls();
    const dsp::EqualizerDescription wanted = DescribeEqualizer(plugin.values);
    if (!plugin.everSent || !Same(wanted, plugin.sent)) {
        // A full ring keeps the old request: it is sent again next block.
        if (plugin.worker->schedule_work(plugin.worker->handle, sizeof wanted, &wanted) == LV2_WORKER_SUCCESS) {
            plugin.sent = wanted;
            plugin.everSent = true;
        }
    }

    for (int c = 0; c < plugin.channels; ++c) {
        if (!plugin.inputs[static_cast<size_t>(c)] || !plugin.outputs[static_cast<size_t>(c)])
            return;
    }
    plugin.targetWet = plugin.TargetWet();
    if (const float target = plugin.TargetGain(); target != plugin.gainTarget) {
        plugin.gainTarget = target;
        plugin.gainStep = std::max(std::fabs(target - plugin.gain) * plugin.glideStep, 1e-9f);
    }
    bool inPlace = false;
    for (int c = 0; c < plugin.channels; ++c)
        inPlace = inPlace || plugin.inputs[static_cast<size_t>(c)] == plugin.outputs[static_cast<size_t>(c)];
    const auto frames = static_cast<int>(std::min<uint32_t>(sampleCount, 1u << 30));
    if (!plugin.Mixing() || !inPlace) {
        // The whole block at once, so that the filters see the host's blocks
        // as they are; the input stays as it was for the mix.
        std::array<float*, 2> channels {};
        for (int c = 0; c < plugin.channels; ++c) {
            const auto cc = static_cast<size_t>(c);
            channels[cc] = plugin.outputs[cc];
            if (!inPlace)
                std::copy_n(plugin.inputs[cc], frames, channels[cc]);
        }
        plugin.processor.ProcessPlanar(channels.data(), plugin.channels, frames);
        if (plugin.Mixing())
            plugin.Mix(channels, plugin.inputs, frames);
        return;
    }
    // In place and mixing: the dry signal is kept a piece at a time.
    for (int done = 0; done < frames;) {
        const int piece = std::min(Piece, frames - done);
        std::array<float*, 2> channels {};
        std::array<const float*, 2> dry {};
        for (int c = 0; c < plugin.channels; ++c) {
            const auto cc = static_cast<size_t>(c);
            channels[cc] = plugin.outputs[cc] + done;
            std::copy_n(channels[cc], piece, plugin.dry[cc].data());
            dry[cc] = plugin.dry[cc].data();
        }
        plugin.processor.ProcessPlanar(channels.data(), plugin.channels, piece);
        plugin.Mix(channels, dry, piece);
        done += piece;
    }
}

LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle, uint32_t size, const void* data)
{
    auto& plugin = *static_cast<Plugin*>(handle);
    dsp::EqualizerDescription description;
    if (size != sizeof description)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&description, data, sizeof description);
    if (dsp::CheckDescription(description, plugin.rate))
        return LV2_WORKER_ERR_UNKNOWN;
    plugin.Install(description);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status WorkResponse(LV2_Handle, uint32_t, const void*)
{
    return LV2_WORKER_SUCCESS;
}

void Cleanup(LV2_Handle handle)
{
    delete static_cast<Plugin*>(handle);
}

const void* ExtensionData(const char* uri)
{
    static const LV2_Worker_Interface worker { Work, WorkResponse, nullptr };
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &worker;
    return nullptr;
}

struct Descriptors {
    std::array<std::string, Variants.size()> uris;
    std::array<LV2_Descriptor, Variants.size()> descriptors;

    Descriptors()
    {
        for (size_t v = 0; v < Variants.size(); ++v) {
            uris[v] = std::string(PluginUri) + std::string(Variants[v].uriSuffix);
            descriptors[v] = { uris[v].c_str(), Variants[v].channels == 1 ? InstantiateVariant<1> : InstantiateVariant<2>, ConnectPort,
                Activate, Run, nullptr, Cleanup, ExtensionData };
        }
    }
};

}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const Descriptors descriptors;
    return index < descriptors.descriptors.size() ? &descriptors.descriptors[index] : nullptr;
}
