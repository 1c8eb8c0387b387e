// A press as a person sees it on the desktops people use, against the same
// program as an X client on Xvfb, in one run: rounds of fresh starts, each
// round on every desktop in turn (the X client, mutter, kwin nested), so
// that a machine's changing load falls on all alike. For each press, read
// from what is shown (XGetImage of the X window; mutter's screen cast
// frames, at their arrival; kwin's output window): the button's release to
// the whole picture, and the drawing's span on the output, its first
// change to the whole picture. The span's target: at most 1.30 times the
// X client's.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "layout/form_layout.h"
#include "xdrive/kwin_desktop.h"
#include "xdrive/mutter_desktop.h"
#include "xdrive/process.h"
#include "xdrive/rendered_picture.h"
#include "xdrive/weston_server.h"
#include "xdrive/x_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const layout::FormLayout& kLayout = layout::designedLayout();

struct Press {
  double releaseToWhole = 0;  // ms
  double span = 0;            // first change to whole, ms
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Watches the paint box after the release at `released`: `view` gives the
// next view and when it was shown.
template <class View>
Press watch(Clock::time_point released, const xdrive::Image& before, const xdrive::Image& expected, View view) {
  Press press;
  Clock::time_point first{}, shownAt;
  for (const auto deadline = Clock::now() + 30s; Clock::now() < deadline;) {
    const xdrive::Image shown = view(&shownAt);
    if (first == Clock::time_point{} && shown.pixels != before.pixels) first = shownAt;
    if (shown.pixels == expected.pixels) {
      if (first == Clock::time_point{}) first = shownAt;
      press.releaseToWhole = ms(shownAt - released);
      press.span = ms(shownAt - first);
      return press;
    }
  }
  std::fprintf(stderr, "a press never showed the whole picture\n");
  return press;
}

Press onX(const std::string& display) {
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, display);
  xdrive::Screen screen(display);
  const Window window = screen.waitForWindow("Form1", 60s);
  program.waitUntilIdle();
  const xdrive::Image before = screen.grabClient(window, kLayout.paintBox);
  const xdrive::Image expected = xdrive::renderedPicture(kLayout.client);
  const ui::TRect button = kLayout.button;
  // Where the client area is on the root window: the pointer goes there.
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(screen.display(), window, DefaultRootWindow(screen.display()),
                        (button.left + button.right) / 2, (button.top + button.bottom) / 2, &x, &y, &child);
  screen.movePointerTo(x, y);
  std::this_thread::sleep_for(100ms);
  XTestFakeButtonEvent(screen.display(), 1, True, CurrentTime);
  XFlush(screen.display());
  std::this_thread::sleep_for(20ms);
  XTestFakeButtonEvent(screen.display(), 1, False, CurrentTime);
  XFlush(screen.display());
  const Clock::time_point released = Clock::now();
  const Press press = watch(released, before, expected, [&](Clock::time_point* at) {
    xdrive::Image shown = screen.grabClient(window, kLayout.paintBox);
    *at = Clock::now();
    return shown;
  });
  program.waitUntilIdle();
  screen.requestClose(window);
  program.waitForExit(10s);
  return press;
}

Press onDesktop(xdrive::WaylandDesktop& desktop) {
  xdrive::Process program({NEWTON_FRACTAL_EXECUTABLE}, "", desktop.clientEnvironment());
  ui::TRect client;
  for (const auto deadline = Clock::now() + 60s; Clock::now() < deadline; std::this_thread::sleep_for(50ms)) {
    client = xdrive::clientOnOutput(desktop.output(), kLayout.client);
    if (client.isEmpty()) continue;
    const ui::TRect button{client.left + kLayout.button.left, client.top + kLayout.button.top,
                           client.left + kLayout.button.right, client.top + kLayout.button.bottom};
    const xdrive::Image shown = desktop.output(button);
    if (std::any_of(shown.pixels.begin(), shown.pixels.end(), [&](auto p) { return p != shown.pixels[0]; })) break;
  }
  program.waitUntilIdle();
  std::this_thread::sleep_for(300ms);
  const ui::TRect paintBox{client.left + kLayout.paintBox.left, client.top + kLayout.paintBox.top,
                           client.left + kLayout.paintBox.right, client.top + kLayout.paintBox.bottom};
  const xdrive::Image before = desktop.output(paintBox);
  const xdrive::Image expected = xdrive::renderedPicture(kLayout.client);
  const int x = client.left + (kLayout.button.left + kLayout.button.right) / 2;
  const int y = client.top + (kLayout.button.top + kLayout.button.bottom) / 2;
  desktop.movePointerTo(x - 3, y - 3);
  std::this_thread::sleep_for(100ms);
  desktop.movePointerTo(x, y);
  std::this_thread::sleep_for(100ms);
  desktop.pressButton(true);
  std::this_thread::sleep_for(20ms);
  desktop.pressButton(false);
  const Clock::time_point released = Clock::now();
  const Press press =
      watch(released, before, expected, [&](Clock::time_point* at) { return desktop.nextOutput(paintBox, at); });
  program.waitUntilIdle();
  kill(program.pid(), SIGTERM);
  program.waitForExit(10s);
  for (const auto deadline = Clock::now() + 10s;
       !xdrive::clientOnOutput(desktop.output(), kLayout.client).isEmpty() && Clock::now() < deadline;)
    std::this_thread::sleep_for(20ms);
  return press;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The rounds: 9, or the number given first (scripts/bench's options for
  // Google Benchmark's programs are passed over).
  const int rounds = argc > 1 && argv[1][0] >= '1' && argv[1][0] <= '9' ? std::atoi(argv[1]) : 9;
  if (std::string(NEWTON_FRACTAL_FLTK_VERSION).rfind("1.3.", 0) == 0) {
    std::printf("desktop_bench is not run: the program is built with FLTK " NEWTON_FRACTAL_FLTK_VERSION
                ", an X client only\n");
    return 0;
  }
  struct Desktop {
    std::string name;
    std::unique_ptr<xdrive::WaylandDesktop> desktop;
    std::vector<double> releaseToWhole, span;
  };
  std::vector<Desktop> desktops;
  desktops.push_back({"X client on Xvfb", nullptr, {}, {}});
  if (const std::string why = xdrive::MutterDesktop::unavailable(); why.empty()) {
    xdrive::MutterDesktop::Options options;
    options.monitor = {1600, 1200};
    desktops.push_back({"mutter", std::make_unique<xdrive::MutterDesktop>(options), {}, {}});
  } else {
    std::printf("mutter is not measured: %s\n", why.c_str());
  }
  if (const std::string why = xdrive::NestedKwin::unavailable(); why.empty()) {
    desktops.push_back(
        {"kwin (nested)", std::make_unique<xdrive::NestedKwin>(xdrive::NestedKwin::Options{{1600, 1200}, false}), {}, {}});
  } else {
    std::printf("kwin is not measured: %s\n", why.c_str());
  }
  xdrive::VirtualServer x({1920, 1200});
  for (int round = 0; round < rounds; ++round)
    for (Desktop& desktop : desktops) {
      const Press press = desktop.desktop ? onDesktop(*desktop.desktop) : onX(x.display());
      desktop.releaseToWhole.push_back(press.releaseToWhole);
      desktop.span.push_back(press.span);
    }
  std::printf("A press on the output, median of %d interleaved rounds of fresh starts, 650x512:\n", rounds);
  const double xSpan = median(desktops[0].span), xWhole = median(desktops[0].releaseToWhole);
  for (const Desktop& desktop : desktops) {
    const double span = median(desktop.span), whole = median(desktop.releaseToWhole);
    std::printf("  %-18s first change -> whole picture %7.1f ms, release -> whole picture %7.1f ms", desktop.name.c_str(),
                span, whole);
    if (desktop.desktop) {
      const double ratio = span / xSpan;
      std::printf(": span %.2f x the X client's (target 1.30) %s, release -> whole %.2f x", ratio,
                  ratio <= 1.30 ? "met" : "missed", whole / xWhole);
    }
    std::printf("\n");
  }
  return 0;
}
