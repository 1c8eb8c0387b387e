#pragma once

#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <vector>

#include "ui/fltk/fltk_device.h"
#include "ui/widget_set.h"

namespace ui::fltk {

// The X window of a form. Without a resizable child the toolkit keeps every
// control where it is when the user resizes the window.
class FormWindow final : public Fl_Window {
 public:
  FormWindow(const WindowParams& params, WindowEvents& events);

 private:
  static void closeCallback(Fl_Widget*, void* events);
};

class FltkWindow final : public NativeWindow {
 public:
  using IconSource = std::function<const std::vector<const Fl_RGB_Image*>&()>;
  FltkWindow(const WindowParams& params, WindowEvents& events, IconSource icons = {});
  ~FltkWindow() override;
  FltkWindow(const FltkWindow&) = delete;
  FltkWindow& operator=(const FltkWindow&) = delete;

  void AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) override;
  void AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) override;
  void Show() override;
  void Hide() override { window_.hide(); }
  bool Visible() const override { return window_.visible(); }
  PaintDevice& Device() override { return device_; }

 private:
  FormWindow window_;
  IconSource icons_;
  FltkDevice device_{window_};
};

}  // namespace ui::fltk
