// A full frame of the control at scale 1 and 2, beside a bare Cairo stroke of
// the same polyline over the cached grid: what a frame costs on top of the
// least any Cairo-drawn curve would.

#include "bench/fixtures.h"
#include "framework/render.h"

#include <benchmark/benchmark.h>

#include <cairo.h>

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

}
