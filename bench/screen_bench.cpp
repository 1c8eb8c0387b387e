// The whole drawing onto a real X window, from the handler's start to its
// return with the X server's work included, against the plain evaluation of
// the numeric model at the same extent.
#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/baseline.h"
#include "bench/extent.h"
#include "bench/ignored_window_events.h"
#include "bench/ratio_reporter.h"
#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "render/newton_rows.h"
#include "ui/control_canvas.h"
#include "ui/fltk/fltk_window.h"
#include "ui/memory/memory_device.h"
#include "xdrive/process.h"
#include "xdrive/rendered_picture.h"
#include "xdrive/weston_server.h"
#include "xdrive/x_client.h"

namespace {

using bench::Extent;
using bench::nameAt;
constexpr Extent kExtents[] = {{650, 512}, {1920, 1080}};

void Baseline(benchmark::State& state, Extent extent) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::sweep(extent.width, extent.height, bench::baselineSteps));
}

// A form's window at the extent, mapped and painted, with the paint box's canvas.
void DrawingOnXWindow(benchmark::State& state, Extent extent) {
  bench::IgnoredWindowEvents events;
  const ui::TRect paintBox = layout::designedLayout().paintBox;
  ui::fltk::FltkWindow window({0, 0, {extent.width, extent.height}, "bench"}, events);
  window.AddPaintArea(paintBox, "", [] {});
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

// The same drawing onto a client area in memory: what the X path adds is
// the difference.
void DrawingOnMemory(benchmark::State& state, Extent extent) {
  ui::MemoryDevice device{{extent.width, extent.height}};
  ui::TControlCanvas canvas{device, layout::designedLayout().paintBox};
  render::drawNewtonBasins(canvas);
  for (auto _ : state) {
    render::drawNewtonBasins(canvas);
    benchmark::ClobberMemory();
  }
}

// The arithmetic of the rows the paint box shows at the designed extent:
// all that must be done before its last row can be on the screen.
void BaselineOfVisibleRows(benchmark::State& state) {
  const layout::FormLayout& layout = layout::designedLayout();
  const int halfWidth = layout.client.width / 2, firstRow = -(layout.client.height / 2);
  const int lastRow = firstRow + layout.paintBox.height() - 1;
  for (auto _ : state) {
    std::int64_t steps = 0;
    for (int row = firstRow; row <= lastRow; ++row)
      for (int col = -halfWidth; col <= halfWidth; ++col) steps += bench::baselineSteps(col, row);
    benchmark::DoNotOptimize(steps);
  }
}

// The same rows in the drawing's own arithmetic: its row kernel (the lane
// kernel where the CPU has one), as the drawing asks for it.
void DrawingsArithmeticOfVisibleRows(benchmark::State& state) {
  const layout::FormLayout& layout = layout::designedLayout();
  const int halfWidth = layout.client.width / 2, firstRow = -(layout.client.height / 2);
  const int lastRow = firstRow + layout.paintBox.height() - 1;
  int counts[render::kRowStretch];
  for (auto _ : state) {
    std::int64_t steps = 0;
    for (int row = firstRow; row <= lastRow; ++row)
      for (int first = -halfWidth; first <= halfWidth; first += render::kRowStretch) {
        const int count = std::min(render::kRowStretch, halfWidth - first + 1);
        render::newtonRowSteps(row, first, count, counts);
        for (int i = 0; i < count; ++i) steps += counts[i];
      }
    benchmark::DoNotOptimize(steps);
  }
}

// The program itself, pressed from outside as a person would: from the
// press to the paint box's last pixel on the screen. Each press finds the
// paint box repainted, so that pixel shows the background until then. On a
// screen of scale s (Xft.dpi 96 s) every pixel is s x s: the last one is
// the bottom-right device pixel of the last point.
void PressToLastVisiblePixel(benchmark::State& state, const std::string& display, int scale) {
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, display);
  xdrive::Screen screen(display);
  const Window window = screen.waitForWindow("Form1", std::chrono::seconds(60));
  program.waitUntilIdle();
  const layout::FormLayout& layout = layout::designedLayout();
  const auto scaled = [scale](const ui::TRect& rect) {
    return ui::TRect{rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale};
  };
  const ui::TRect paintBox = scaled(layout.paintBox);
  const ui::TRect last{paintBox.right - 1, paintBox.bottom - 1, paintBox.right, paintBox.bottom};
  const ui::TGraphicsColor expected = xdrive::renderedPicture(layout.client).pixels.back();
  for (auto _ : state) {
    screen.expose(window, paintBox);
    program.waitUntilIdle();
    const auto start = std::chrono::steady_clock::now();
    screen.clickIn(window, scaled(layout.button));
    while (screen.grabClient(window, last).pixels[0] != expected) {
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    program.waitUntilIdle();
  }
  screen.requestClose(window);
  program.waitForExit(std::chrono::seconds(10));
}

// An X server of the benchmark's own whose resources say Xft.dpi: `dpi`.
std::unique_ptr<xdrive::VirtualServer> serverAtDpi(const std::string& dpi) {
  auto server = std::make_unique<xdrive::VirtualServer>(ui::TSize{2600, 1600});
  xdrive::Screen screen(server->display());
  const std::string resources = "Xft.dpi:\t" + dpi + "\n";
  XChangeProperty(screen.display(), DefaultRootWindow(screen.display()), XA_RESOURCE_MANAGER, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  screen.sync();
  return server;
}

// The program as a native Wayland client (FLTK 1.4) under weston with a
// seat: from the press to the paint box's last pixel on weston's output.
// Each iteration starts the program anew, so that the paint box is blank.
void PressToLastPixelOnWayland(benchmark::State& state) {
  const layout::FormLayout& layout = layout::designedLayout();
  const ui::TGraphicsColor expected = xdrive::renderedPicture(layout.client).pixels.back();
  xdrive::NestedWeston weston;
  xdrive::Screen input(weston.display());
  for (auto _ : state) {
    xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, "", weston.clientEnvironment());
    ui::TRect client;
    ui::TRect button;
    while (true) {
      const xdrive::Image shown = weston.output();
      client = xdrive::clientOnOutput(shown, layout.client);
      button = {client.left + layout.button.left, client.top + layout.button.top, client.left + layout.button.right,
                client.top + layout.button.bottom};
      bool painted = false;
      if (!client.isEmpty())
        for (int y = button.top; y < button.bottom; ++y)
          for (int x = button.left; x < button.right; ++x)
            painted |= shown.at(x, y) != shown.at(client.left, client.top);
      if (painted) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    program.waitUntilIdle();
    const ui::TRect last{client.left + layout.paintBox.right - 1, client.top + layout.paintBox.bottom - 1,
                         client.left + layout.paintBox.right, client.top + layout.paintBox.bottom};
    const int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
    input.movePointerTo(x - 3, y - 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.movePointerTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The button goes down, and up a moment later (weston's seat loses a
    // click whose press and release come at once).
    const auto start = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(input.display(), 1, True, CurrentTime);
    XFlush(input.display());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XTestFakeButtonEvent(input.display(), 1, False, CurrentTime);
    XFlush(input.display());
    while (weston.output(last).pixels[0] != expected) {
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    program.waitUntilIdle();
    kill(program.pid(), SIGTERM);
    program.waitForExit(std::chrono::seconds(10));
    // Gone from the output before the next one opens (weston places that
    // one elsewhere).
    while (!xdrive::clientOnOutput(weston.output(), layout.client).isEmpty())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Why the Wayland benchmark cannot run here, where it cannot.
std::string waylandUnrunnable() {
  if (std::string(NEWTON_FRACTAL_FLTK_VERSION).rfind("1.3.", 0) == 0)
    return "the program is built with FLTK " NEWTON_FRACTAL_FLTK_VERSION ", an X client only";
  if (access("/usr/bin/weston", X_OK) != 0) return "weston is not installed";
  return "";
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
    benchmark::RegisterBenchmark(nameAt("DrawingOnMemory", extent).c_str(), DrawingOnMemory, extent)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(nameAt("DrawingOnXWindow", extent).c_str(), DrawingOnXWindow, extent)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BaselineOfVisibleRows/650x512", BaselineOfVisibleRows)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DrawingsArithmeticOfVisibleRows/650x512", DrawingsArithmeticOfVisibleRows)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PressToLastVisiblePixel/650x512", PressToLastVisiblePixel,
                               std::string(std::getenv("DISPLAY")), 1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  // The same at scale 2: a window of 1300 x 1024 device pixels, each point a 2 x 2 square.
  const std::unique_ptr<xdrive::VirtualServer> scaledServer = serverAtDpi("192");
  benchmark::RegisterBenchmark("PressToLastVisiblePixelAtScale2/650x512", PressToLastVisiblePixel,
                               scaledServer->display(), 2)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  const std::string noWayland = waylandUnrunnable();
  if (noWayland.empty()) {
    benchmark::RegisterBenchmark("PressToLastPixelOnWayland/650x512", PressToLastPixelOnWayland)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
  } else {
    std::printf("PressToLastPixelOnWayland is not run: %s\n", noWayland.c_str());
  }
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Extent& extent : kExtents)
    reporter.printRatio(nameAt("DrawingOnXWindow", extent), nameAt("Baseline", extent),
                        extent.width == 650 ? 1.10 : 1.05);
  reporter.printRatio("PressToLastVisiblePixel/650x512/manual_time", "BaselineOfVisibleRows/650x512", 1.10);
  // Against the drawing's own arithmetic of those rows: what the press, the
  // X path and the event loop add to it.
  reporter.printRatio("PressToLastVisiblePixel/650x512/manual_time", "DrawingsArithmeticOfVisibleRows/650x512", 1.50);
  if (noWayland.empty())
    reporter.printRatio("PressToLastPixelOnWayland/650x512/iterations:10/manual_time", "DrawingOnMemory/650x512", 1.30);
  reporter.printRatio("PressToLastVisiblePixelAtScale2/650x512/manual_time",
                      "PressToLastVisiblePixel/650x512/manual_time", 1.20);
  // At the designed extent; at larger ones the arithmetic's own noise is
  // larger than the whole X path.
  const double painted = static_cast<double>(layout::designedLayout().paintBox.width()) *
                         static_cast<double>(layout::designedLayout().paintBox.height());
  const Extent designed = kExtents[0];
  const double overhead =
      (reporter.fastest(nameAt("DrawingOnXWindow", designed)) - reporter.fastest(nameAt("DrawingOnMemory", designed))) /
      painted * 1e6;  // the times are in milliseconds
  std::printf("X path over memory, %d x %d: %.1f ns a painted pixel (target <= 15) %s\n", designed.width,
              designed.height, overhead, overhead <= 15 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
