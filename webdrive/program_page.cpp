#include "webdrive/program_page.h"

#include <cmath>
#include <stdexcept>

namespace webdrive {
namespace {

// Watches the paint box's aria-busy: a MutationObserver's records name
// the value before each change, so the value after one is the next
// record's old value, and after the last the attribute's value now.
constexpr char kWatchBusy[] = R"js((() => {
  const canvas = document.getElementById('PaintBox1');
  const watch = window.newtonFractalBusy = {started: 0, finished: 0, last: canvas.getAttribute('aria-busy')};
  const changed = value => {
    if (value === 'true' && watch.last !== 'true') ++watch.started;
    if (value !== 'true' && watch.last === 'true') ++watch.finished;
    watch.last = value;
  };
  new MutationObserver(records => {
    records.forEach((record, i) =>
      changed(i + 1 < records.length ? records[i + 1].oldValue : canvas.getAttribute('aria-busy')));
  }).observe(canvas, {attributes: true, attributeFilter: ['aria-busy'], attributeOldValue: true});
  return true;
})())js";

// A missing aria-busy reads as null and so counts as not ready. The canvas is tested before its
// attribute is read.
constexpr char kFormShown[] = R"js((() => {
  const form = document.getElementById('Form1');
  const canvas = document.getElementById('PaintBox1');
  return !!form && !form.hidden && !!document.getElementById('Button1') && !!canvas &&
         canvas.getAttribute('aria-busy') === 'false';
})())js";

}  // namespace

void ProgramPage::load(const std::string& url, std::chrono::milliseconds timeout) {
  page_.navigate(url);
  if (!page_.waitFor(kFormShown, timeout)) {
    const Json error = page_.evaluate("document.getElementById('FatalError')?.textContent ?? null");
    throw std::runtime_error("the page at " + url + " did not show the form" +
                             (error.isNull() ? std::string() : ": " + error.string()));
  }
  page_.evaluate(kWatchBusy);
}

Box ProgramPage::box(const std::string& id) {
  const Json rect = page_.evaluate("(() => { const r = document.getElementById('" + id +
                                   "')?.getBoundingClientRect(); return r ? [r.left, r.top, r.width, r.height] : null; })()");
  if (rect.isNull()) throw std::runtime_error("the page has no element " + id);
  const Json::Array& a = rect.array();
  // The script's array has the order of Box's fields, which are filled by position.
  return {a[0].number(), a[1].number(), a[2].number(), a[3].number()};
}

ui::TRect ProgramPage::clientArea() {
  const Box form = box("Form1");
  const auto whole = [](double value) {
    if (value != std::floor(value)) throw std::runtime_error("the client area is not on whole pixels");
    return static_cast<int>(value);
  };
  // Edges are tested, not sizes: left 8 and width 640.5 give a right edge of 648.5, which throws.
  return {whole(form.left), whole(form.top), whole(form.left + form.width), whole(form.top + form.height)};
}

void ProgramPage::pressButton() {
  const Box button = box("Button1");
  page_.click(button.centreX(), button.centreY());
}

// Reads what the watcher last saw, not the attribute, so that it agrees with the counts.
bool ProgramPage::busy() { return page_.evaluate("window.newtonFractalBusy.last === 'true'").boolean(); }
int ProgramPage::drawingsStarted() { return page_.evaluate("window.newtonFractalBusy.started").integer(); }
int ProgramPage::drawingsFinished() { return page_.evaluate("window.newtonFractalBusy.finished").integer(); }

bool ProgramPage::waitForDrawingsFinished(int count, std::chrono::milliseconds timeout) {
  // The count is a total since load(): after drawingsFinished() gave 3, pass 4 to wait for the
  // next. A total already reached gives true at once.
  return page_.waitFor("window.newtonFractalBusy.finished >= " + std::to_string(count), timeout);
}

}  // namespace webdrive
