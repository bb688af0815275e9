// What asking the X11 window manager for its frame adds to making a window: a native
// window made and synced, with and without the request. Needs an X display with a
// window manager (bench/startup/run.sh starts Xvfb and openbox).
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <benchmark/benchmark.h>

#include "../../runtime/qt/src/frame_extents.hpp"

namespace {

void Sync() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void BM_MakeWindow(benchmark::State& state) {
    for (auto _ : state) {
        QWidget w;
        w.setFixedSize(409, 235);
        benchmark::DoNotOptimize(w.winId());
        Sync();
    }
}
BENCHMARK(BM_MakeWindow)->Unit(benchmark::kMicrosecond);

void BM_MakeWindowAndAskForTheFrame(benchmark::State& state) {
    int answered = 0;
    for (auto _ : state) {
        QWidget w;
        w.setFixedSize(409, 235);
        answered += velmora::qt::RequestFrameExtents(w, std::chrono::milliseconds(200)).has_value();
    }
    if (answered != state.iterations())
        state.SkipWithError("the window manager did not answer every time");
}
BENCHMARK(BM_MakeWindowAndAskForTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
