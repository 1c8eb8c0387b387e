// The drawing on a real Win32 window (under Wine on Linux), against the
// plain evaluation of the numeric model, and the cost of the two GDI calls
// that can set one pixel.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/baseline.h"
#include "render/newton_basins.h"
#include "render/x87_precision.h"
#include "ui/control_canvas.h"
#include "ui/win32/win32_window.h"

namespace {

class NoEvents final : public ui::WindowEvents {
  void CloseRequested() override {}
};

double seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The fastest of `repetitions` runs of `work`, in seconds.
template <class Work>
double fastest(int repetitions, Work work) {
  double best = 1e30;
  for (int i = 0; i < repetitions; ++i) {
    const double start = seconds();
    work();
    best = std::min(best, seconds() - start);
  }
  return best;
}

void pumpMessages() {
  for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
}

}  // namespace

int main() {
  constexpr int kWidth = 650, kHeight = 512, kRepetitions = 7;
  ui::win32::Win32Window::registerClass();
  NoEvents events;
  std::vector<ui::win32::Win32Window*> windows;
  ui::win32::Win32Window window({325, 128, {kWidth, kHeight}, "bench"}, events, windows);
  window.AddPaintArea({8, 8, 640, 464}, [] {});
  window.Show();
  pumpMessages();

  const double baseline = fastest(kRepetitions, [] {
    const render::ExtendedPrecisionScope precision;
    volatile auto steps = bench::sweep(kWidth, kHeight, bench::baselineSteps);
    (void)steps;
  });
  ui::TControlCanvas canvas{window.Device(), {8, 8, 640, 464}};
  render::drawNewtonBasins(canvas);
  const double drawing = fastest(kRepetitions, [&] {
    render::drawNewtonBasins(canvas);
    window.releaseDevice();
    GdiFlush();
  });

  HDC context = GetDC(window.handle());
  const auto everyPixel = [&](auto setPixel) {
    return fastest(kRepetitions, [&] {
      for (int y = 8; y < 464; ++y)
        for (int x = 8; x < 640; ++x) setPixel(context, x, y, RGB(x & 0xFF, 0, y & 0xFF));
      GdiFlush();
    });
  };
  const double setPixel = everyPixel([](HDC dc, int x, int y, COLORREF c) { SetPixel(dc, x, y, c); });
  const double setPixelV = everyPixel([](HDC dc, int x, int y, COLORREF c) { SetPixelV(dc, x, y, c); });
  ReleaseDC(window.handle(), context);

  const double visited = static_cast<double>(bench::visitedPixels(kWidth, kHeight));
  std::printf(
      "Windows, %d x %d: baseline %.1f ms, drawing %.1f ms (%.0f ns per visited pixel), "
      "drawing / baseline %.3f (no target)\n",
      kWidth, kHeight, baseline * 1e3, drawing * 1e3, drawing / visited * 1e9, drawing / baseline);
  std::printf("Windows, 632 x 456 pixels: SetPixel %.0f ns, SetPixelV %.0f ns a pixel\n", setPixel / (632 * 456) * 1e9,
              setPixelV / (632 * 456) * 1e9);
  return 0;
}
