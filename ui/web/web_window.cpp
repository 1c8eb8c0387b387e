#include "ui/web/web_window.h"

#include <string>

#include "ui/web/form_page.h"
#include "ui/web/web_widget_set.h"

namespace ui::web {
namespace {

int formsOpened = 0;

}  // namespace

WebWindow::WebWindow(const WindowParams& params, WebWidgetSet& widgetSet)
    : widgetSet_(widgetSet),
      form_(formPageOpenForm(("Form" + std::to_string(++formsOpened)).c_str(), params.caption.c_str(),
                             params.clientSize.width, params.clientSize.height)),
      device_(params.clientSize) {}

void WebWindow::AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) {
  // The page marks the canvases busy while the handler runs: a drawing
  // yields to the browser, and the page's readers (and its tests) see it
  // going on. What the handler drew is on the canvases before it ends.
  const int handler = widgetSet_.addHandler([this, onClick = std::move(onClick)] {
    formPageSetBusy(form_, 1);
    onClick();
    device_.showDrawn();
    formPageSetBusy(form_, 0);
  });
  formPageAddButton(form_, ("Button" + std::to_string(++buttons_)).c_str(), bounds.left, bounds.top, bounds.width(),
                    bounds.height(), caption.c_str(), handler);
}

// The browser keeps what a canvas shows, whatever covers it or however the
// page is scrolled or zoomed: it asks for a repaint only where it has lost
// the canvas's pixels, and the paint box then paints nothing of its own.
void WebWindow::AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) {
  device_.addCanvas(form_, ("PaintBox" + std::to_string(++paintAreas_)).c_str(), name.c_str(), bounds,
                    widgetSet_.addHandler(std::move(onRepaint)));
}

void WebWindow::Show() {
  formPageShowForm(form_, 1);
  visible_ = true;
}

void WebWindow::Hide() {
  formPageShowForm(form_, 0);
  visible_ = false;
}

}  // namespace ui::web
