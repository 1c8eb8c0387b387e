#pragma once

#include <functional>
#include <string>

#include "ui/web/web_device.h"
#include "ui/widget_set.h"

namespace ui::web {

class WebWidgetSet;

// A form's client area on the page: an element of its size in the form's
// colour, the page's title its caption, with a real <button> for each
// button and a <canvas> for each paint area, absolutely placed. The page
// has no window frame: the form is never closed or resized, and the tab
// going away ends the program with it.
//
// The elements are named as the form's components are, by their kind and
// ordinal: Form1, Button1, PaintBox1.
class WebWindow final : public NativeWindow {
 public:
  WebWindow(const WindowParams& params, WebWidgetSet& widgetSet);

  void AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) override;
  void AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) override;
  void Show() override;
  void Hide() override;
  bool Visible() const override { return visible_; }
  PaintDevice& Device() override { return device_; }

 private:
  WebWidgetSet& widgetSet_;
  int form_;
  WebDevice device_;
  int buttons_ = 0;
  int paintAreas_ = 0;
  bool visible_ = false;
};

}  // namespace ui::web
