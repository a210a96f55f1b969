// Reading hostile files: a preset of 80000 distinct keys (869 KB, under the
// 1 MiB limit) is refused at its 257th key. Beside it, what building the
// whole object costs with an order-keeping object (each key found by a walk
// of the ones before: the cost the cap avoids) and with the plain one.

#include "hosts/core/preset.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

const std::string& ManyKeys()
{
    static const std::string text = [] {
        std::string preset = "{\"format\": \"vandrel-preset\", \"version\": 1";
        for (int k = 0; k < 80000; ++k)
            preset += ", \"k" + std::to_string(k) + "\": 1";
        return preset + "}";
    }();
    return text;
}

void RefusedPreset(benchmark::State& state)
{
    for (auto _ : state) {
        auto preset = vandrel::container::ParsePreset(ManyKeys(), "keys.json");
        benchmark::DoNotOptimize(preset);
        if (preset)
            state.SkipWithError("the preset was not refused");
    }
}
BENCHMARK(RefusedPreset)->Name("Preset/80000_keys_refused")->Unit(benchmark::kMillisecond);

template<typename Json>
void WholeObject(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(ManyKeys()));
}
BENCHMARK(WholeObject<nlohmann::ordered_json>)->Name("JSON/80000_keys_order_kept")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(WholeObject<nlohmann::json>)->Name("JSON/80000_keys_plain")->Unit(benchmark::kMillisecond);

}
