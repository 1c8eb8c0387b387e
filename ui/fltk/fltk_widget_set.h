#pragma once

#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <vector>

#include "ui/widget_set.h"

namespace ui::fltk {

// The component layer on X11, through FLTK.
class FltkWidgetSet final : public WidgetSet {
 public:
  FltkWidgetSet();
  ~FltkWidgetSet() override;

  std::string_view Resource(std::string_view name) override;
  std::unique_ptr<NativeWindow> OpenWindow(const WindowParams& params, WindowEvents& events) override;
  void ProcessNextEvent() override;

 private:
  // The application icon in every size, decoded when a window first shows.
  const std::vector<const Fl_RGB_Image*>& icons();
  void decodeIcons();

  std::vector<std::unique_ptr<Fl_RGB_Image>> icons_;
  std::vector<const Fl_RGB_Image*> iconViews_;
  bool iconsDecoded_ = false;
};

}  // namespace ui::fltk
