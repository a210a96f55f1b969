// One step of a band drag: a move posted to the queue, routed through the
// capture to the pressed marker, stored, reported and redrawn. Compare with
// DrawCurve/15_bands_edges_48dB, the redraw alone on the same control.

#include "bench/allocation_counter.h"
#include "bench/fixtures.h"
#include "view/plotting.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vandrel;

// A host that takes the events and does nothing with them.
class IdleHost final : public UserControl1Events {
public:
    void PEQOUT(Integer&, Single&, Single&, Single&, Integer&) override { ++events; }
    void HLPOUT(Integer&, Single&) override { ++events; }
    uint64_t events = 0;
};

void BandDragMoveBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    IdleHost host;
    uc->Events = &host;

    constexpr Integer band = 7;
    PlaceBandMarker(*uc, band);
    vandrel::framework::Label& marker = uc->LabelPEQ(band);
    marker.SetVisible(true);
    Single canvasLeft = uc->Picture1.Left();
    Single canvasTop = uc->Picture1.Top();
    uc->PostMouse(vandrel::framework::MouseAction::Down, canvasLeft + marker.Left() + 10, canvasTop + marker.Top() + 10, 1, 0);
    uc->DispatchPending();

    // Two points, so every move changes the band: 800 Hz, +4 dB and 1.6 kHz, -3 dB.
    const Single pointsX[2] = { canvasLeft + 100 + uc->X_Scale * std::log(40.0f), canvasLeft + 100 + uc->X_Scale * std::log(80.0f) };
    const Single pointsY[2] = { canvasTop + 16 * uc->Y_Scale, canvasTop + 23 * uc->Y_Scale };
    size_t next = 0;
    auto move = [&] {
        uc->PostMouse(vandrel::framework::MouseAction::Move, pointsX[next], pointsY[next], 1, 0);
        uc->DispatchPending();
        next ^= 1;
    };
    // Warm up: the queue's ring and the canvas's line list reach their size.
    for (int i = 0; i < 4; ++i)
        move();

    uint64_t allocationsBefore = bench::AllocationCount();
    uint64_t eventsBefore = host.events;
    for (auto _ : state) {
        move();
        benchmark::DoNotOptimize(uc->Last_X);
    }
    state.counters["allocations_per_move"] = benchmark::Counter(
        static_cast<double>(bench::AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    if (host.events - eventsBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a move was not delivered");

    uc->PostMouse(vandrel::framework::MouseAction::Up, pointsX[next], pointsY[next], 1, 0);
    uc->DispatchPending();
}
BENCHMARK(BandDragMoveBenchmark)->Name("DragMove/band_marker_15_bands_edges_48dB");

}
