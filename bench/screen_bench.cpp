// The whole drawing onto a real X window, from the handler's start to its
// return with the X server's work included, against the plain evaluation of
// the numeric model at the same extent.
#include <FL/Fl.H>
#include <FL/x.H>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/baseline.h"
#include "bench/ratio_reporter.h"
#include "render/newton_basins.h"
#include "ui/control_canvas.h"
#include "ui/fltk/fltk_window.h"
#include "xdrive/form_layout.h"
#include "xdrive/x_session.h"

namespace {

struct Extent {
  int width, height;
};
constexpr Extent kExtents[] = {{650, 512}, {1920, 1080}};

class NoEvents final : public ui::WindowEvents {
  void CloseRequested() override {}
};

void Baseline(benchmark::State& state, Extent extent) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::sweep(extent.width, extent.height, bench::baselineSteps));
}

// A form's window at the extent, mapped and painted, with the paint box's canvas.
void DrawingOnXWindow(benchmark::State& state, Extent extent) {
  NoEvents events;
  const ui::TRect paintBox = xdrive::designedLayout().paintBox;
  ui::fltk::FltkWindow window({0, 0, {extent.width, extent.height}, "bench"}, events);
  window.AddPaintArea(paintBox, [] {});
  window.Show();
  while (Fl::wait(0.05) > 0) {
  }
  ui::TControlCanvas canvas{window.Device(), paintBox};
  render::drawNewtonBasins(canvas);
  XSync(fl_display, False);
  for (auto _ : state) {
    render::drawNewtonBasins(canvas);
    XSync(fl_display, False);  // the server has drawn every point
  }
}

std::string nameAt(const char* what, const Extent& extent) {
  return std::string(what) + "/" + std::to_string(extent.width) + "x" + std::to_string(extent.height);
}

}  // namespace

int main(int argc, char** argv) {
  // A virtual X server of the benchmark's own, unless one is given.
  std::unique_ptr<xdrive::VirtualServer> server;
  if (!std::getenv("DISPLAY")) {
    server = std::make_unique<xdrive::VirtualServer>(ui::TSize{1920, 1200});
    setenv("DISPLAY", server->display().c_str(), 1);
  }
  for (const Extent& extent : kExtents) {
    benchmark::RegisterBenchmark(nameAt("Baseline", extent).c_str(), Baseline, extent)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(nameAt("DrawingOnXWindow", extent).c_str(), DrawingOnXWindow, extent)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Extent& extent : kExtents)
    reporter.printRatio(nameAt("DrawingOnXWindow", extent), nameAt("Baseline", extent), 1.10);
  benchmark::Shutdown();
  return 0;
}
