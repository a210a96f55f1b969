// The Qt container on the offscreen platform at device pixel ratio 2, with the
// control set up as bench::BusyControl is (15 bands, both edges at 48 dB an
// octave, the design size), through its properties and a settings file:
//
// - one band-drag move from Qt's mouse event to the control's finished
//   redraw and the changed rows drawn into the widget's image; compare with
//   DragMove/band_marker_15_bands_edges_48dB, the same move posted to the
//   control directly. The window's repaint is not included.
// - the paint of one changed frame; compare with
//   BareStroke/grid_and_polyline/2, a bare Cairo stroke of the same polyline
//   over the cached grid, and with Render/busy_control_markers_shown/2, the
//   control's own rendering of the same scene (its 15 band markers shown, as
//   the widget's are): the difference is the container's.
// - the event loop turning while nothing changes: no frame, no paint.
// - a band drag end to end: a move from Qt, the pump, the frame drawn into
//   the widget's image and the window's repaint, against a full frame
//   through the same path (a palette change redraws everything), with and
//   without the spectrum behind the curve.

#ifdef VANDREL_BENCH_QT

#include "bench/fixtures.h"
#include "control/properties.h"
#include "framework/render.h"
#include "hosts/qt/vandrel_widget.h"
#include "tests/support/allocation/allocation_counter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <dlfcn.h>
#include <memory>

namespace {

// One application for the whole run, made when a Qt benchmark first needs it.
QApplication& Application()
{
    static std::unique_ptr<QApplication> application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_SCALE_FACTOR", "2");
        qputenv("VANDREL_REGISTRY", VANDREL_BENCH_REGISTRY);
        // The built library, registered in the benchmark's own registry.
        if (void* library = ::dlopen(VANDREL_OCX, RTLD_NOW | RTLD_LOCAL)) {
            if (auto registerServer = reinterpret_cast<int32_t (*)()>(::dlsym(library, "DllRegisterServer")))
                registerServer();
        }
        static int argc = 1;
        static char name[] = "vandrel_bench";
        static char* argv[] = { name, nullptr };
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *application;
}

// A shown widget of the design size with a new control; null (the
// benchmark skipped) when the control does not load.
std::unique_ptr<VandrelWidget> ShownWidget(benchmark::State& state)
{
    Application();
    auto widget = std::make_unique<VandrelWidget>();
    if (!widget->isLoaded()) {
        state.SkipWithError(qPrintable(widget->errorString()));
        return nullptr;
    }
    widget->resize(692, 251);
    widget->show();
    return widget;
}

// The widget as BusyControl sets up the control: the slope code that no
// property reaches (48 dB) comes from a settings file, as a saved document's.
std::unique_ptr<VandrelWidget> BusyWidget(benchmark::State& state)
{
    auto widget = ShownWidget(state);
    if (!widget)
        return nullptr;
    QTemporaryDir directory;
    QString settings = directory.filePath(QStringLiteral("busy.json"));
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(R"({"EQ_Number": 15, "LP_Enable": true, "HP_Enable": true, "HLP_Type": 6})");
    file.close();
    if (!widget->loadSettings(settings)) {
        state.SkipWithError(qPrintable(widget->errorString()));
        return nullptr;
    }
    widget->setDraw_Enble(false);
    for (short b = 0; b < 15; ++b) {
        widget->setEQ_Index(b);
        widget->setEQ_F(static_cast<float>(30 * std::pow(1.55, b)));
        widget->setEQ_Q(0.5f + static_cast<float>(b % 5));
        widget->setEQ_dB(static_cast<float>((b % 7) * 3 - 9));
        widget->setEQ_Type(static_cast<short>(b % 3));
    }
    widget->setLP_F(12000);
    widget->setHP_F(40);
    widget->setDraw_Enble(true);
    widget->setEQ_Number(15);
    widget->setEQ_Index(0);
    QCoreApplication::processEvents();
    widget->grab();
    return widget;
}

// The centre of band marker `band` in widget pixels, from the control's state.
QPointF MarkerCentre(const VandrelWidget& widget, int band)
{
    const QJsonObject controls = QJsonDocument::fromJson(widget.diagnosticState()).object().value(QStringLiteral("controls")).toObject();
    const QJsonObject canvas = controls.value(QStringLiteral("Picture1")).toObject();
    for (const QJsonValue& value : controls.value(QStringLiteral("LabelPEQ")).toArray()) {
        QJsonObject marker = value.toObject();
        if (marker.value(QStringLiteral("Index")).toInt() != band)
            continue;
        auto twips = [&](const char* position, const char* size, const QJsonObject& parent) {
            return parent.value(QLatin1String(position)).toDouble() + marker.value(QLatin1String(position)).toDouble()
                + marker.value(QLatin1String(size)).toDouble() / 2;
        };
        return QPointF(twips("Left", "Width", canvas) / 15, twips("Top", "Height", canvas) / 15);
    }
    return {};
}

void SendMove(VandrelWidget& widget, QPointF to)
{
    QMouseEvent move(QEvent::MouseMove, to, widget.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

void SendButton(VandrelWidget& widget, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void QtDragMoveBenchmark(benchmark::State& state)
{
    auto widget = BusyWidget(state);
    if (!widget)
        return;
    uint64_t events = 0;
    QObject::connect(
        widget.get(), &VandrelWidget::PEQOUT, widget.get(),
        [&](short&, float&, float&, float&, short&) { ++events; }, Qt::DirectConnection);

    SendButton(*widget, QEvent::MouseButtonPress, MarkerCentre(*widget, 7));
    widget->flushInput();
    // Two points on the canvas, so every move changes the band.
    const QPointF points[2] = { QPointF(200, 90), QPointF(400, 160) };
    size_t next = 0;
    auto move = [&] {
        SendMove(*widget, points[next]);
        widget->flushInput();
        next ^= 1;
    };
    for (int i = 0; i < 4; ++i)
        move();

    uint64_t eventsBefore = events;
    quint64 framesBefore = widget->renderedFrames();
    uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    for (auto _ : state)
        move();
    state.counters["allocations_per_move"] = benchmark::Counter(
        static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore) / static_cast<double>(state.iterations()));
    state.counters["frames_rendered"] = static_cast<double>(widget->renderedFrames() - framesBefore);
    if (events - eventsBefore != static_cast<uint64_t>(state.iterations()))
        state.SkipWithError("a move was not delivered");
    SendButton(*widget, QEvent::MouseButtonRelease, points[next]);
    widget->flushInput();
}
BENCHMARK(QtDragMoveBenchmark)->Name("QtWidget/drag_move_15_bands_edges_48dB");

// A changed frame painted: the control's rendering into the widget's image
// at ratio 2 and the image copied into the window. The change that makes the
// frame due (a marker colour: no redraw of the curve) is not timed.
void QtPaintBenchmark(benchmark::State& state)
{
    auto widget = BusyWidget(state);
    if (!widget)
        return;
    const uint colours[2] = { 0x00FFFFFF, 0x00FFFFFE };
    size_t next = 0;
    quint64 framesBefore = widget->renderedFrames();
    for (auto _ : state) {
        state.PauseTiming();
        widget->setNumber_BackColor(colours[next ^= 1]);
        state.ResumeTiming();
        widget->repaint();
    }
    double frames = static_cast<double>(widget->renderedFrames() - framesBefore);
    state.counters["frames_per_paint"] = frames / static_cast<double>(state.iterations());
    state.counters["device_pixel_ratio"] = widget->devicePixelRatioF();
}
BENCHMARK(QtPaintBenchmark)->Name("QtWidget/paint_frame_ratio_2");

// The control's own rendering of the widget's scene, without the container.
void BusyRenderBenchmark(benchmark::State& state)
{
    auto uc = bench::BusyControl();
    vandrel::Put_EQ_Number(*uc, 15);
    auto size = vandrel::framework::ImageSize(uc->UserControl, 2);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height);
    cairo_t* context = cairo_create(target);
    for (auto _ : state) {
        vandrel::framework::Render(uc->UserControl, context, 2);
        cairo_surface_flush(target);
    }
    cairo_destroy(context);
    cairo_surface_destroy(target);
}
BENCHMARK(BusyRenderBenchmark)->Name("Render/busy_control_markers_shown/2");

// The event loop while nothing changes: nothing is rendered or painted.
void QtIdleBenchmark(benchmark::State& state)
{
    auto widget = BusyWidget(state);
    if (!widget)
        return;
    class PaintCounter final : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
        uint64_t paints = 0;
    } counter;
    widget->installEventFilter(&counter);
    quint64 framesBefore = widget->renderedFrames();
    for (auto _ : state)
        QCoreApplication::processEvents();
    state.counters["frames_rendered"] = static_cast<double>(widget->renderedFrames() - framesBefore);
    state.counters["paints"] = static_cast<double>(counter.paints);
    if (widget->renderedFrames() != framesBefore || counter.paints != 0)
        state.SkipWithError("painted while nothing changed");
}
BENCHMARK(QtIdleBenchmark)->Name("QtWidget/idle_event_loop");

// Paints what the widget marked for repainting, now: the window's update
// request, as the platform would deliver it at its next frame.
void PaintPending(VandrelWidget& widget)
{
    QCoreApplication::sendPostedEvents();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(widget.windowHandle(), &request);
}

// The widget for a drag: the busy one (argument 0), or eight flat bands
// without edges (1), whose curve is flat away from the dragged band.
std::unique_ptr<VandrelWidget> DragWidget(benchmark::State& state, int64_t kind)
{
    if (kind == 0)
        return BusyWidget(state);
    auto widget = ShownWidget(state);
    if (!widget)
        return nullptr;
    widget->setEQ_Number(8);
    widget->setEQ_Index(7);
    widget->setEQ_F(1000);
    QCoreApplication::processEvents();
    widget->grab();
    return widget;
}

// A falling spectrum with ripples behind the curve.
void ShowSpectrum(VandrelWidget& widget)
{
    QList<QPointF> spectrum;
    for (int i = 0; i <= 60; ++i)
        spectrum.append(QPointF(20 * std::pow(1000.0, i / 60.0), -20 - 25 * std::sin(i / 7.0) - i / 3.0));
    widget.setSpectrum(spectrum);
    widget.setAnalyzerVisible(true);
}

// A narrow band (Q 4, +9 dB) dragged to and fro by a few pixels: a move
// from Qt, the pump, the frame and the window's repaint.
void QtDragFrameBenchmark(benchmark::State& state)
{
    auto widget = DragWidget(state, state.range(1));
    if (!widget)
        return;
    widget->setEQ_Index(7);
    widget->setEQ_Q(4);
    widget->setEQ_dB(9);
    if (state.range(0) != 0)
        ShowSpectrum(*widget);
    PaintPending(*widget);
    const QPointF marker = MarkerCentre(*widget, 7);
    SendButton(*widget, QEvent::MouseButtonPress, marker);
    widget->flushInput();
    const QPointF points[2] = { marker + QPointF(4, 0), marker + QPointF(-4, 0) };
    size_t next = 0;
    auto move = [&] {
        SendMove(*widget, points[next]);
        widget->flushInput();
        PaintPending(*widget);
        next ^= 1;
    };
    for (int i = 0; i < 4; ++i)
        move();
    const quint64 pixelsBefore = widget->renderedPixels();
    const uint64_t allocationsBefore = vandrel::testing::AllocationCount();
    for (auto _ : state)
        move();
    const double moves = static_cast<double>(state.iterations());
    state.counters["allocations_per_move"] = static_cast<double>(vandrel::testing::AllocationCount() - allocationsBefore) / moves;
    state.counters["pixels_per_move"] = static_cast<double>(widget->renderedPixels() - pixelsBefore) / moves;
    const qreal ratio = widget->devicePixelRatioF();
    state.counters["frame_pixels"] = std::ceil(widget->width() * ratio) * std::ceil(widget->height() * ratio);
    SendButton(*widget, QEvent::MouseButtonRelease, points[next]);
    widget->flushInput();
}
BENCHMARK(QtDragFrameBenchmark)->Name("QtWidget/drag_frame_ratio_2")->ArgsProduct({ { 0, 1 }, { 0, 1 } })->ArgNames({ "analyzer", "flat" });

// A full frame through the same path: a palette change turns every system
// colour, so everything is drawn and repainted.
void QtFullFrameBenchmark(benchmark::State& state)
{
    auto widget = DragWidget(state, state.range(1));
    if (!widget)
        return;
    if (state.range(0) != 0)
        ShowSpectrum(*widget);
    QPalette palettes[2] = { widget->palette(), widget->palette() };
    for (auto role : { QPalette::Window, QPalette::Button, QPalette::Base, QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
        palettes[1].setColor(role, palettes[0].color(role).darker(110));
    size_t next = 0;
    const quint64 pixelsBefore = widget->renderedPixels();
    for (auto _ : state) {
        widget->setPalette(palettes[next ^= 1]);
        PaintPending(*widget);
    }
    state.counters["pixels_per_frame"] = static_cast<double>(widget->renderedPixels() - pixelsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(QtFullFrameBenchmark)->Name("QtWidget/full_frame_ratio_2")->ArgsProduct({ { 0, 1 }, { 0, 1 } })->ArgNames({ "analyzer", "flat" });

}

#endif
