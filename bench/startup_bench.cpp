// Start-up, from exec to the window mapped, against a minimal FLTK program
// in the same run; what the program's accessibility adds to that minimal
// program where no accessibility bus is in use; and the program's peak
// memory after 1 and 100 drawings.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdlib.h>
#include <unistd.h>
#include <vector>
#include <string>

#include "bench/ratio_reporter.h"
#include "layout/form_layout.h"
#include "xdrive/drawing_watch.h"
#include "xdrive/process.h"
#include "xdrive/rendered_picture.h"
#include "xdrive/x_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Built at the start of main, before any benchmark runs; both the start-up timings and the memory
// report connect to its display.
std::unique_ptr<xdrive::VirtualServer> server;

// Seconds from starting `program` until the server maps its window.
// No session bus, no accessibility bus: the environment names none and the
// runtime folder (a new one, empty) holds no bus socket.
std::vector<std::string> withoutBuses;

double timeToMap(const std::string& program) {
  Display* display = XOpenDisplay(server->display().c_str());
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  const auto start = Clock::now();
  double seconds = -1;
  {
    xdrive::Process process({program}, server->display(), withoutBuses);
    for (XEvent event; seconds < 0;) {
      XNextEvent(display, &event);
      if (event.type == MapNotify) seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  XCloseDisplay(display);
  return seconds;
}

void StartUp(benchmark::State& state, std::string program) {
  for (auto _ : state) state.SetIterationTime(timeToMap(program));
}

// Presses the button `presses` times, each time waiting for the picture.
void press(xdrive::Screen& screen, Window window, int presses) {
  // The picture is rendered once, at the window's actual client size, and serves every press of
  // this call.
  const ui::TRect client = screen.clientArea(window);
  const xdrive::Image picture = xdrive::renderedPicture({client.width(), client.height()});
  for (int i = 0; i < presses; ++i) {
    const auto click = [&] { screen.clickIn(window, layout::designedLayout().button); };
    if (!xdrive::watchDrawing(screen, window, picture, click, xdrive::Before::ThePicture).finished)
      std::fprintf(stderr, "a drawing did not finish\n");
  }
}

void reportMemory() {
  xdrive::Process process({NEWTON_FRACTAL_EXECUTABLE}, server->display());
  xdrive::Screen screen(server->display());
  const Window window = screen.waitForWindow("Form1");
  press(screen, window, 1);
  // A peak can only stay or grow, so the target is met when the 99 further drawings leave it where
  // the first put it.
  const long afterOne = process.peakResidentKiB();
  press(screen, window, 99);
  const long afterHundred = process.peakResidentKiB();
  std::printf("peak resident memory: %ld KiB after 1 drawing, %ld KiB after 100 (target: no more) %s\n", afterOne,
              afterHundred, afterHundred <= afterOne ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  server = std::make_unique<xdrive::VirtualServer>();
  std::string runtime = "/tmp/nf-startup-bench.XXXXXX";
  if (!mkdtemp(runtime.data())) return 1;
  withoutBuses = {"XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"};
  benchmark::RegisterBenchmark("StartUp/minimal_window", StartUp, std::string(MINIMAL_WINDOW_EXECUTABLE))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/newton-fractal", StartUp, std::string(NEWTON_FRACTAL_EXECUTABLE))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StartUp/minimal_accessible_window", StartUp,
                               std::string(MINIMAL_ACCESSIBLE_WINDOW_EXECUTABLE))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("StartUp/newton-fractal/manual_time", "StartUp/minimal_window/manual_time", 1.20);
  reporter.printWorstPairedRatio("StartUp/newton-fractal/manual_time", "StartUp/minimal_window/manual_time", 1.20);
  {
    const double added = reporter.fastest("StartUp/minimal_accessible_window/manual_time") -
                         reporter.fastest("StartUp/minimal_window/manual_time");
    std::printf("accessibility without a bus: %+.2f ms at start-up (fastest runs; target <= 3 ms) %s\n", added,
                added <= 3.0 ? "met" : "MISSED");
  }
  reportMemory();
  rmdir(runtime.c_str());
  benchmark::Shutdown();
  return 0;
}
