#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/widget_set.h"
#include "ui/win32/win32_device.h"

namespace ui::win32 {

// A form's top-level window with native child controls.
class Win32Window final : public NativeWindow {
 public:
  // Throws std::runtime_error where Windows does not create it.
  Win32Window(const WindowParams& params, WindowEvents& events);
  ~Win32Window() override;

  void AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) override;
  void AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) override;
  void Show() override;
  void Hide() override;
  bool Visible() const override { return IsWindowVisible(window_); }
  PaintDevice& Device() override { return *device_; }

  HWND windowHandle() const { return window_; }

  // Registers the window class of every form; false where Windows refuses.
  static bool registerClass();

 private:
  struct Button {
    HWND handle;
    std::function<void()> onClick;
  };
  struct PaintArea {
    RECT bounds;
    std::function<void()> onRepaint;
  };

  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void paint();

  WindowEvents& events_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  std::unique_ptr<Win32Device> device_;
  std::vector<Button> buttons_;
  std::vector<PaintArea> paintAreas_;
};

}  // namespace ui::win32
