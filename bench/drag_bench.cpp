// One step of a band drag and of an edge drag: a move posted to the queue,
// routed through the capture to the pressed marker, stored, reported and
// redrawn. Compare with Floor/formulas_only, the bare formulas of a whole
// sweep, and with DrawCurve/full_sweep_reference, a redraw that computes
// every point.

#include "bench/fixtures.h"
#include "tests/support/allocation/allocation_counter.h"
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

// Moves the pressed marker between two points, each move through the queue
// to a finished redraw, and counts the allocations a move makes. Answers the
// index of the next point.
size_t MeasureMoves(benchmark::State& state, UserControl1& uc, const IdleHost& host, const Single (&pointsX)[2], const Single (&pointsY)[2])
{
    size_t next = 0;
    auto move = [&] {
        uc.PostMouse(vandrel::framework::MouseAction::Move, pointsX[next], pointsY[next], 1, 0);
        uc.DispatchPending();
        next ^= 1;
    };
    // Warm up: the queue's ring and the canvas's line list reach their size.
    for (int i = 0; i < 4; ++i)
        move();

    uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    uint64_t eventsBefore = host.events;
    for (auto _ : state) {
        move();
        benchmark::DoNotOptimize(uc.Last_X);
    }
    state.counters["allocations_per_move"] = benchmark::Counter(
        static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    if (host.events - eventsBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a move was not delivered");
    return next;
}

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
    size_t next = MeasureMoves(state, *uc, host, pointsX, pointsY);
    uc->PostMouse(vandrel::framework::MouseAction::Up, pointsX[next], pointsY[next], 1, 0);
    uc->DispatchPending();
}
BENCHMARK(BandDragMoveBenchmark)->Name("DragMove/band_marker_15_bands_edges_48dB");

// The low-pass cutoff dragged between 10 kHz and 14 kHz: its four sections change.
void EdgeDragMoveBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    IdleHost host;
    uc->Events = &host;

    constexpr Integer edge = 0;
    PlaceEdgeMarker(*uc, edge);
    vandrel::framework::Label& marker = uc->LabelHLP(edge);
    marker.SetVisible(true);
    Single canvasLeft = uc->Picture1.Left();
    Single canvasTop = uc->Picture1.Top();
    uc->PostMouse(vandrel::framework::MouseAction::Down, canvasLeft + marker.Left() + 10, canvasTop + marker.Top() + 10, 1, 0);
    uc->DispatchPending();

    // The press moved the marker to the left margin; x is measured from there.
    const Single pointsX[2] = { canvasLeft + uc->Left_Margin + uc->X_Scale * std::log(500.0f),
        canvasLeft + uc->Left_Margin + uc->X_Scale * std::log(700.0f) };
    const Single y = canvasTop + 10;
    const Single pointsY[2] = { y, y };
    size_t next = MeasureMoves(state, *uc, host, pointsX, pointsY);
    const Single cutoff = uc->Edge_F(0, edge);
    if (!(cutoff > 9900 && cutoff < 14100))
        state.SkipWithError("the drag did not reach the cutoffs it should");

    uc->PostMouse(vandrel::framework::MouseAction::Up, pointsX[next], y, 1, 0);
    uc->DispatchPending();
}
BENCHMARK(EdgeDragMoveBenchmark)->Name("DragMove/edge_marker_15_bands_edges_48dB");

}
