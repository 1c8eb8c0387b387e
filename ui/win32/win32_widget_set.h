#pragma once


#include "ui/widget_set.h"

namespace ui::win32 {

class Win32Window;

// The component layer on Windows, through the plain Win32 API.
class Win32WidgetSet final : public WidgetSet {
 public:
  Win32WidgetSet();

  std::string_view Resource(std::string_view name) override;
  std::unique_ptr<NativeWindow> OpenWindow(const WindowParams& params, WindowEvents& events) override;
  void ProcessNextEvent() override;

 protected:
  // A GUI program has no console: the error goes to a message box.
  void ShowFatalError(const std::string& message) override;

 private:
  bool classRegistered_ = false;
};

}  // namespace ui::win32
