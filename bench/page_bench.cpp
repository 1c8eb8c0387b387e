// The page in headless Chromium, pressed as a person would: from the press,
// as the page sees it, to the drawing's end (the paint box's aria-busy back
// to "false", the last row on the canvas), timed by the page's own clock;
// against the native x87 loop over the same picture in the same run. The
// web preset's site, served on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/baseline.h"
#include "bench/ratio_reporter.h"
#include "render/newton_steps.h"
#include "render/x87_precision.h"
#include "webdrive/browser.h"
#include "webdrive/program_page.h"
#include "webdrive/static_server.h"

namespace {

using namespace std::chrono_literals;

void Kernel(benchmark::State& state) {
  const render::ExtendedPrecisionScope precision;
  for (auto _ : state) benchmark::DoNotOptimize(bench::sweep(650, 512, render::newtonSteps));
}

// Notes the page's time of each click on the button, and of each end of a
// drawing after it.
constexpr char kTimePresses[] = R"(
  window.pressTimes = [];
  window.pictureTimes = [];
  document.getElementById('Button1').addEventListener('click', () => pressTimes.push(performance.now()), true);
  new MutationObserver(() => {
    if (document.getElementById('PaintBox1').getAttribute('aria-busy') === 'false')
      pictureTimes.push(performance.now());
  }).observe(document.getElementById('PaintBox1'), {attributes: true, attributeFilter: ['aria-busy']});
  true)";

void PressToPicture(benchmark::State& state, const std::string& site) {
  webdrive::StaticServer server(site);
  {
    webdrive::Browser browser;
    webdrive::ProgramPage page(browser);
    page.load(server.url());
    page.page().evaluate(kTimePresses);
    int drawings = 0;
    // One drawing first, as the first press of a visit finds the code cold.
    page.pressButton();
    page.waitForDrawingsFinished(++drawings, 60s);
    for (auto _ : state) {
      page.pressButton();
      if (!page.waitForDrawingsFinished(++drawings, 60s)) {
        state.SkipWithError("the drawing did not end");
        break;
      }
      const double milliseconds =
          page.page().evaluate("pictureTimes[pictureTimes.length - 1] - pressTimes[pressTimes.length - 1]").number();
      state.SetIterationTime(milliseconds / 1000);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string site = NEWTON_FRACTAL_WEB_SITE;
  if (!std::filesystem::exists(site + "/newton-fractal.wasm")) {
    std::printf("PressToPicture: skipped, %s is not built (the web preset builds it)\n", site.c_str());
    return 0;
  }
  if (webdrive::findChromium().empty()) {
    std::printf("PressToPicture: skipped, chromium is not installed\n");
    return 0;
  }
  benchmark::RegisterBenchmark("Kernel/650x512", Kernel)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PressToPicture/650x512", PressToPicture, site)
      ->UseManualTime()
      ->Iterations(10)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The whole press in a browser tab, the canvas's rows and the yields to
  // the browser once a frame included, against the native x87 loop.
  reporter.printRatio("PressToPicture/650x512/iterations:10/manual_time", "Kernel/650x512", 2.00);
  benchmark::Shutdown();
  return 0;
}
