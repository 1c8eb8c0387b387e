#pragma once

#include <functional>
#include <vector>

#include "ui/widget_set.h"

namespace ui::web {

// The component layer in a browser tab, on the page's own elements
// (ui/web/form_page.js). The event loop sleeps through ASYNCIFY until the
// page has queued something; what the user does during a handler (a
// drawing, which gives the browser its turn once a frame) waits in the
// queue, and the loop takes it up afterwards, as a desktop's does.
class WebWidgetSet final : public WidgetSet {
 public:
  std::string_view Resource(std::string_view name) override;
  std::unique_ptr<NativeWindow> OpenWindow(const WindowParams& params, WindowEvents& events) override;
  void ProcessNextEvent() override;

  // A handler the page can queue, by the handle returned.
  int addHandler(std::function<void()> handler);

 protected:
  // On the page, where the user sees it, and in the console.
  void ShowFatalError(const std::string& message) override;

 private:
  std::vector<std::function<void()>> handlers_;
};

}  // namespace ui::web
