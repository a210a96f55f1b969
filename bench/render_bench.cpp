// A full frame of the control at scale 1 and 2, beside a bare Cairo stroke of
// the same polyline over the cached grid: what a frame costs on top of the
// least any Cairo-drawn curve would.

#include "bench/fixtures.h"
#include "control/properties.h"
#include "framework/render.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <vector>

namespace {

void RenderBenchmark(benchmark::State& state)
{
    double scale = static_cast<double>(state.range(0));
    auto uc = bench::BusyControl();
    auto size = vandrel::framework::ImageSize(uc->UserControl, scale);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* context = cairo_create(target);
    for (auto _ : state) {
        vandrel::framework::Render(uc->UserControl, context, scale);
        cairo_surface_flush(target);
    }
    cairo_destroy(context);
    cairo_surface_destroy(target);
}
BENCHMARK(RenderBenchmark)->Name("Render/full_control")->Arg(1)->Arg(2);

// The cached grid blitted, then the curve stroked in one path.
void BareStrokeBenchmark(benchmark::State& state)
{
    double scale = static_cast<double>(state.range(0));
    auto uc = bench::BusyControl();
    auto size = vandrel::framework::ImageSize(uc->UserControl, scale);

    // The grid as an image of its own, made once.
    auto canvas = uc->Picture1.GetPicture();
    uc->Picture1.SetPicture(uc->Image1.GetPicture());
    vandrel::framework::RenderedImage grid = vandrel::framework::RenderImage(uc->UserControl, scale);
    uc->Picture1.SetPicture(canvas);

    const auto& curve = uc->Curve();
    double pixelsPerTwip = scale / vandrel::framework::TwipsPerPixel;
    double left = uc->Picture1.Left() * pixelsPerTwip;
    double top = uc->Picture1.Top() * pixelsPerTwip;

    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* context = cairo_create(target);
    for (auto _ : state) {
        cairo_set_source_surface(context, grid.Get(), 0, 0);
        cairo_paint(context);
        cairo_set_source_rgb(context, 1, 0, 0);
        cairo_set_line_width(context, 2 * scale);
        cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
        bool started = false;
        for (size_t i = 0; i < curve.count; ++i) {
            double x = left + curve.points[i].x * pixelsPerTwip;
            double y = top + curve.points[i].y * pixelsPerTwip;
            if (started)
                cairo_line_to(context, x, y);
            else
                cairo_move_to(context, x, y);
            started = true;
        }
        cairo_stroke(context);
        cairo_surface_flush(target);
    }
    cairo_destroy(context);
    cairo_surface_destroy(target);
}
BENCHMARK(BareStrokeBenchmark)->Name("BareStroke/grid_and_polyline")->Arg(1)->Arg(2);

// A narrow band (Q 4, +9 dB) moved by a few pixels, the frame drawn at scale
// 2: from its damage (the display list built, compared with the last and
// played in the changed rows over the frame before) against whole. The
// control's own redraw is not timed. Argument: the busy control (0), or eight
// flat bands without edges (1).
void BandMoveFrameBenchmark(benchmark::State& state, bool fromDamage)
{
    using namespace vandrel;
    auto uc = bench::BusyControl();
    if (state.range(0) != 0) {
        Put_LP_Enable(*uc, 0);
        Put_HP_Enable(*uc, 0);
        for (Integer band = 0; band < 8; ++band) {
            Put_EQ_Index(*uc, band);
            Put_EQ_dB(*uc, 0);
        }
        Put_EQ_Number(*uc, 8);
    }
    Put_EQ_Index(*uc, 7);
    Put_EQ_F(*uc, 1000);
    Put_EQ_Q(*uc, 4);
    Put_EQ_dB(*uc, 9);
    constexpr double scale = 2;
    auto size = framework::ImageSize(uc->UserControl, scale);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* context = cairo_create(target);
    framework::DisplayList lists[2];
    std::vector<framework::PixelRect> damage;
    framework::BuildDisplayList(uc->UserControl, scale, nullptr, lists[0]);
    framework::Play(lists[0], context);
    const Single frequencies[2] = { 1040, 1000 };
    size_t next = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Put_EQ_F(*uc, frequencies[next ^= 1]);
        state.ResumeTiming();
        if (fromDamage) {
            framework::BuildDisplayList(uc->UserControl, scale, nullptr, lists[1]);
            damage.clear();
            framework::Damage(lists[0], lists[1], damage, 16);
            framework::Play(lists[1], context, damage);
            std::swap(lists[0], lists[1]);
            for (const auto& rect : damage)
                pixels += rect.Area();
        } else {
            framework::Render(uc->UserControl, context, scale);
            pixels += int64_t { size.width } * size.height;
        }
        cairo_surface_flush(target);
    }
    state.counters["pixels_per_frame"] = static_cast<double>(pixels) / static_cast<double>(state.iterations());
    cairo_destroy(context);
    cairo_surface_destroy(target);
}
BENCHMARK_CAPTURE(BandMoveFrameBenchmark, damage, true)->Name("Render/band_move_from_damage/2")->Arg(0)->Arg(1)->ArgName("flat");
BENCHMARK_CAPTURE(BandMoveFrameBenchmark, whole, false)->Name("Render/band_move_whole/2")->Arg(0)->Arg(1)->ArgName("flat");

}
