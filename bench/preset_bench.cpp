// A preset of 15 bands with both edges applied to a new control, as `preset
// load` and the Qt widget's loadPreset do: its settings through the bag (the
// bag's own redraw of grid and curve), then bands, edges and selection in one
// IEqualizerModel::SetEqualizer, one sweep. Compare with
// PresetLoad/puts_reference, the same preset put property by property (one
// sweep a put), with DrawCurve/full_sweep_reference, one full sweep, and
// with SetEqualizer/15_bands_edges, the bulk write alone.

#include "control/automation.h"
#include "hosts/core/equalizer.h"
#include "hosts/core/persistence.h"
#include "hosts/core/preset.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vandrel;
using namespace vandrel::com;

container::Preset BusyPreset()
{
    container::Preset preset;
    preset.properties.emplace_back("EQ_Number", Variant::Integer(15));
    preset.properties.emplace_back("LP_Enable", Variant::Integer(-1));
    preset.properties.emplace_back("HP_Enable", Variant::Integer(-1));
    preset.properties.emplace_back("HLP_Type", Variant::Integer(6));
    for (int b = 0; b < model::MaxBands; ++b)
        preset.bands.push_back({ 30.0f * static_cast<float>((b + 1) * (b + 1)), 0.5f + 0.25f * static_cast<float>(b),
            static_cast<float>(b % 7) - 3.5f, static_cast<SHORT>(b % 3) });
    preset.edges[0] = container::PresetEdge { 12000, 100, 19000 };
    preset.edges[1] = container::PresetEdge { 60, 25, 900 };
    preset.selectedBand = 9;
    return preset;
}

// The way presets were applied before the bulk write: edges and bands put
// one property at a time, each put redrawing.
std::optional<container::ControlError> ApplyByPuts(UserControl1Object& control, const container::Preset& preset)
{
    if (auto error = container::LoadSettings(control, preset.properties))
        return error;
    const auto& low = *preset.edges[0];
    const auto& high = *preset.edges[1];
    control.put_LP_Min(low.minimum), control.put_LP_Max(low.maximum), control.put_LP_F(low.F);
    control.put_HP_Min(high.minimum), control.put_HP_Max(high.maximum), control.put_HP_F(high.F);
    container::WriteBands(control, preset.bands, 0, *preset.selectedBand);
    return std::nullopt;
}

ComPtr<UserControl1Object> SizedControl()
{
    ComPtr<UserControl1Object> control = MakeObject<UserControl1Object>();
    control->SetExtent(10380, 3765);
    return control;
}

template<bool BulkWrite>
void PresetLoadBenchmark(benchmark::State& state)
{
    const container::Preset preset = BusyPreset();
    uint64_t sweeps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ComPtr<UserControl1Object> control = SizedControl();
        const uint64_t before = control->Control().Sweeps();
        state.ResumeTiming();
        const auto error = BulkWrite ? container::ApplyPreset(*control, *control, preset) : ApplyByPuts(*control, preset);
        state.PauseTiming();
        if (error)
            state.SkipWithError(error->message.c_str());
        sweeps += control->Control().Sweeps() - before;
        control.Reset();
        state.ResumeTiming();
    }
    state.counters["sweeps_per_load"] = static_cast<double>(sweeps) / static_cast<double>(state.iterations());
}
BENCHMARK(PresetLoadBenchmark<true>)->Name("PresetLoad/15_bands_edges")->Unit(benchmark::kMicrosecond);
BENCHMARK(PresetLoadBenchmark<false>)->Name("PresetLoad/puts_reference")->Unit(benchmark::kMicrosecond);

// Two whole equalizers in turn, every band different between them.
void SetEqualizerBenchmark(benchmark::State& state)
{
    ComPtr<UserControl1Object> control = SizedControl();
    if (auto error = container::ApplyPreset(*control, *control, BusyPreset()))
        state.SkipWithError(error->message.c_str());
    EqualizerModel model;
    control->GetModel(&model);
    ModelEqualizer equalizers[2] = { model.equalizer, model.equalizer };
    for (ModelBand& band : equalizers[1].bands)
        band.dB = -band.dB + 0.5f;
    const uint64_t before = control->Control().Sweeps();
    size_t next = 0;
    for (auto _ : state) {
        if (control->SetEqualizer(&equalizers[next]) != S_OK)
            state.SkipWithError("the write was refused");
        next ^= 1;
    }
    state.counters["sweeps_per_write"] = static_cast<double>(control->Control().Sweeps() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(SetEqualizerBenchmark)->Name("SetEqualizer/15_bands_edges")->Unit(benchmark::kMicrosecond);

}
