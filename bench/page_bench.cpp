// The page in each browser engine the tests drive (Chromium, Firefox ESR,
// WebKitGTK), pressed as a person would: from the press, as the page sees
// it, to the drawing's end (the paint box's aria-busy back to "false", the
// last rows on the canvas), timed by the page's own clock; Chromium's
// against the native x87 loop over the same picture in the same run, and
// the other engines' against Chromium's. The web preset's site (or the one
// NEWTON_FRACTAL_WEB_SITE names), served on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
// drawing after it; pictureAfter(n) waits, in the page, for the n-th end
// (false after a minute), so that nothing polls the page while it draws.
constexpr char kTimePresses[] = R"(
  window.pressTimes = [];
  window.pictureTimes = [];
  const waiting = [];
  document.getElementById('Button1').addEventListener('click', () => pressTimes.push(performance.now()), true);
  new MutationObserver(() => {
    if (document.getElementById('PaintBox1').getAttribute('aria-busy') !== 'false') return;
    pictureTimes.push(performance.now());
    for (const [count, resolve] of waiting.splice(0)) {
      if (pictureTimes.length >= count) resolve(true);
      else waiting.push([count, resolve]);
    }
  }).observe(document.getElementById('PaintBox1'), {attributes: true, attributeFilter: ['aria-busy']});
  window.pictureAfter = count => pictureTimes.length >= count ||
      new Promise(resolve => { waiting.push([count, resolve]); setTimeout(() => resolve(false), 60000); });
  true)";

std::string name(webdrive::Engine engine) { return "PressToPicture/" + webdrive::engineName(engine) + "/650x512"; }
std::string runName(webdrive::Engine engine) { return name(engine) + "/iterations:10/manual_time"; }

// One repetition: a fresh browser, the page loaded, one drawing first (the
// first press of a visit finds the code cold), then a drawing an
// iteration. Where the engine itself crashes (WebKit's web process does
// now and then under automation), the repetition is done again, once, in
// a fresh browser, and said so.
void PressToPicture(benchmark::State& state, webdrive::Engine engine, const std::string& url) {
  for (int attempt = 0;; ++attempt) {
    try {
      webdrive::Browser browser(engine);
      webdrive::ProgramPage page(browser);
      page.load(url);
      page.page().evaluate(kTimePresses);
      int drawings = 0;
      const auto drawn = [&] {
        return page.page().evaluate("pictureAfter(" + std::to_string(++drawings) + ")").boolean();
      };
      page.pressButton();
      drawn();
      for (auto _ : state) {
        page.pressButton();
        if (!drawn()) {
          state.SkipWithError("the drawing did not end");
          break;
        }
        const double milliseconds =
            page.page().evaluate("pictureTimes[pictureTimes.length - 1] - pressTimes[pressTimes.length - 1]").number();
        state.SetIterationTime(milliseconds / 1000);
      }
      return;
    } catch (const webdrive::EngineCrashed& crash) {
      if (attempt > 0 || state.iterations() > 0) {
        state.SkipWithError((std::string("the engine crashed: ") + crash.what()).c_str());
        return;
      }
      std::printf("%s: the engine crashed (%s); once more in a fresh browser\n", name(engine).c_str(), crash.what());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* const chosen = std::getenv("NEWTON_FRACTAL_WEB_SITE");
  const std::string site = chosen && *chosen ? chosen : NEWTON_FRACTAL_WEB_SITE;
  if (!std::filesystem::exists(site + "/newton-fractal.wasm")) {
    std::printf("PressToPicture: skipped, %s is not built (the web preset builds it)\n", site.c_str());
    return 0;
  }
  webdrive::StaticServer server(site);
  benchmark::RegisterBenchmark("Kernel/650x512", Kernel)->Unit(benchmark::kMillisecond);
  for (const webdrive::Engine engine : webdrive::kEngines) {
    if (const std::string why = webdrive::missingEngine(engine); !why.empty()) {
      std::printf("%s: skipped, its target not measured: %s\n", name(engine).c_str(), why.c_str());
      continue;
    }
    benchmark::RegisterBenchmark(name(engine).c_str(), PressToPicture, engine, server.url())
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
  }
  // The engines' repetitions taken in turn, in an order drawn anew each
  // round, rather than all of one engine's and then the next's: on a
  // shared machine whose load changes, the engines then meet the same load.
  std::vector<char*> arguments(argv, argv + argc);
  std::string interleaved = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleaved.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The whole press in a browser tab, the canvas's rows and the yields to
  // the browser once a frame included: Chromium's against the native x87
  // loop, the other engines' against Chromium's.
  using webdrive::Engine;
  reporter.printRatio(runName(Engine::chromium), "Kernel/650x512", 1.86);
  reporter.printRatio(runName(Engine::firefox), runName(Engine::chromium), 1.20);
  reporter.printRatio(runName(Engine::webkit), runName(Engine::chromium), 1.50);
  benchmark::Shutdown();
  return 0;
}
