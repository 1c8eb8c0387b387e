/*
 * Connects the page's event queue to the program's functions. A button's function is registered
 * here, the page queues its handle on a press, and ProcessNextEvent calls the function at that
 * index.
 */
#include "ui/web/web_widget_set.h"

#include "resources/program_name.h"
#include "ui/embedded_resources.h"
#include "ui/web/form_page.h"
#include "ui/web/frames.h"
#include "ui/web/web_window.h"

namespace ui::web {

std::string_view WebWidgetSet::Resource(std::string_view name) { return FindEmbeddedResource(name); }

std::unique_ptr<NativeWindow> WebWidgetSet::OpenWindow(const WindowParams& params, WindowEvents&) {
  return std::make_unique<WebWindow>(params, *this);
}

int WebWidgetSet::addHandler(std::function<void()> handler) {
  handlers_.push_back(std::move(handler));
  // The handle is the index; handlers are never removed, so it stays valid.
  return static_cast<int>(handlers_.size() - 1);
}

void WebWidgetSet::ProcessNextEvent() {
  int handler = formPageTakeEvent();
  if (handler < 0) {
    formPageWaitForEvent();
    // The wait was a turn for the browser, so the frame clock restarts.
    browserHadItsTurn();
    handler = formPageTakeEvent();
  }
  // The queue may still be empty after the wait; -1 then runs nothing and the call returns.
  if (handler >= 0 && static_cast<std::size_t>(handler) < handlers_.size()) handlers_[handler]();
}

void WebWidgetSet::ShowFatalError(const std::string& message) {
  formPageShowFatalError((std::string(resources::kProgramName) + ": " + message).c_str());
}

}  // namespace ui::web

ui::WidgetSet& ui::PlatformWidgetSet() {
  static web::WebWidgetSet widgetSet;
  return widgetSet;
}
