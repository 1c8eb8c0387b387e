#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ui/geometry.h"
#include "ui/paint_device.h"

namespace ui {

// What the window system tells a form's window.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // The user asked to close the window (its close box, the window manager).
  virtual void CloseRequested() = 0;
};

// A form's top-level window and the native controls on it.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // A push button; `onClick` runs on every press, by mouse or keyboard.
  virtual void AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) = 0;
  // An area that paints nothing of its own; `onRepaint` runs whenever the
  // window repaints any part of it. `name` says what it shows, for
  // assistive technology (empty where nothing says).
  virtual void AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool Visible() const = 0;
  // The client area, for drawing outside a repaint.
  virtual PaintDevice& Device() = 0;
};

struct WindowParams {
  int left = 0;  // where the window's client area should appear on the screen
  int top = 0;
  TSize clientSize;
  std::string caption;  // UTF-8
};

// One backend: the window system the components are built on.
class WidgetSet {
 public:
  virtual ~WidgetSet() = default;

  // A resource stored in the executable; empty where there is none by that name.
  virtual std::string_view Resource(std::string_view name) = 0;
  virtual std::unique_ptr<NativeWindow> OpenWindow(const WindowParams& params, WindowEvents& events) = 0;
  // Waits for the next event and dispatches it.
  virtual void ProcessNextEvent() = 0;
  // Tells the user of an error the program cannot go on after, in one line,
  // and ends the process with exit code 1.
  [[noreturn]] void ReportFatalError(const std::string& message);

 protected:
  // Shows such an error the way the platform does for a program of this
  // kind: here on stderr.
  virtual void ShowFatalError(const std::string& message);
};

// The backend linked into the program.
WidgetSet& PlatformWidgetSet();

}  // namespace ui
