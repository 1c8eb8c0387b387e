// The drawing on a real Win32 window (under Wine on Linux), against the
// plain evaluation of the numeric model, and the cost of the two GDI calls
// that can set one pixel.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/baseline.h"
#include "bench/ignored_window_events.h"
#include "layout/form_layout.h"
#include "render/newton_basins.h"
#include "render/x87_precision.h"
#include "ui/control_canvas.h"
#include "ui/win32/win32_widget_set.h"
#include "ui/win32/win32_window.h"

namespace {

// Counter ticks over ticks per second: 5,000,000 ticks at 10,000,000 a second give 0.5. Only
// differences between two calls are used.
double seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The fastest of `repetitions` runs of `work`, in seconds.
template <class Work>
double fastest(int repetitions, Work work) {
  // Far longer than a real run, so the first repetition replaces it.
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    const double start = seconds();
    work();
    best = std::min(best, seconds() - start);
  }
  return best;
}

void pumpMessages() {
  // PeekMessageW returns zero on an empty queue, so this handles what is waiting and then returns
  // instead of blocking.
  for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
}

}  // namespace

int main() {
  constexpr int kRepetitions = 7;
  ui::win32::Win32WidgetSet widgetSet;  // registers the window class
  const layout::FormLayout layout = layout::layoutOf(widgetSet.Resource("TFORM1"));
  const int kWidth = layout.client.width, kHeight = layout.client.height;
  const ui::TRect paintBox = layout.paintBox;
  bench::IgnoredWindowEvents events;
  ui::win32::Win32Window window({layout.left, layout.top, layout.client, "bench"}, events);
  window.AddPaintArea(paintBox, "", [] {});
  window.Show();
  pumpMessages();

  const double baseline = fastest(kRepetitions, [&] {
    const render::ExtendedPrecisionScope precision;
    volatile auto steps = bench::sweep(kWidth, kHeight, bench::baselineSteps);
    (void)steps;
  });
  ui::TControlCanvas canvas{window.Device(), paintBox};
  render::drawNewtonBasins(canvas);
  const double drawing = fastest(kRepetitions, [&] {
    render::drawNewtonBasins(canvas);
    window.Device().endDrawing();
    GdiFlush();
  });

  HDC context = GetDC(window.windowHandle());
  const auto everyPixel = [&](auto setPixel) {
    return fastest(kRepetitions, [&] {
      for (int y = paintBox.top; y < paintBox.bottom; ++y)
        for (int x = paintBox.left; x < paintBox.right; ++x) setPixel(context, x, y, RGB(x & 0xFF, 0, y & 0xFF));
      GdiFlush();
    });
  };
  const double setPixel = everyPixel([](HDC dc, int x, int y, COLORREF c) { SetPixel(dc, x, y, c); });
  const double setPixelV = everyPixel([](HDC dc, int x, int y, COLORREF c) { SetPixelV(dc, x, y, c); });
  ReleaseDC(window.windowHandle(), context);

  const double visited = static_cast<double>(support::visitedPixels(kWidth, kHeight));
  std::printf(
      "Windows, %d x %d: baseline %.1f ms, drawing %.1f ms (%.0f ns per visited pixel), "
      "drawing / baseline %.3f (no target)\n",
      kWidth, kHeight, baseline * 1e3, drawing * 1e3, drawing / visited * 1e9, drawing / baseline);
  const double painted = static_cast<double>(paintBox.width()) * paintBox.height();
  std::printf("Windows, %d x %d pixels: SetPixel %.0f ns, SetPixelV %.0f ns a pixel\n", paintBox.width(),
              paintBox.height(), setPixel / painted * 1e9, setPixelV / painted * 1e9);
  return 0;
}
