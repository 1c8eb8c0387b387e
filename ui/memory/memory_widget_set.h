#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/memory/memory_device.h"
#include "ui/widget_set.h"

namespace ui {

// A window that exists only in memory, for tests: its controls can be
// pressed and its parts repainted by calling it.
class MemoryWindow final : public NativeWindow {
 public:
  struct Button {
    TRect bounds;
    std::string caption;
    std::function<void()> onClick;
  };
  struct PaintArea {
    TRect bounds;
    std::function<void()> onRepaint;
    std::string name;
  };

  // The window lists itself in `openWindows` while it exists.
  MemoryWindow(const WindowParams& params, WindowEvents& events, std::vector<MemoryWindow*>& openWindows);
  ~MemoryWindow() override;

  void AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) override {
    buttons.push_back({bounds, caption, std::move(onClick)});
  }
  void AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) override {
    paintAreas.push_back({bounds, std::move(onRepaint), name});
  }
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  bool Visible() const override { return visible; }
  PaintDevice& Device() override { return device; }

  // What the window system does when part of the window must be redrawn:
  // the background comes back there, and the controls under it repaint.
  void repaint(const TRect& area);
  void requestClose() { events_.CloseRequested(); }

  WindowParams params;
  MemoryDevice device;
  std::vector<Button> buttons;
  std::vector<PaintArea> paintAreas;
  bool visible = false;

 private:
  WindowEvents& events_;
  std::vector<MemoryWindow*>& openWindows_;
};

class MemoryWidgetSet final : public WidgetSet {
 public:
  std::string_view Resource(std::string_view name) override;
  std::unique_ptr<NativeWindow> OpenWindow(const WindowParams& params, WindowEvents& events) override;
  // Runs the next scripted event; with none left, closes every window, as a
  // user who has finished would.
  void ProcessNextEvent() override;

  std::map<std::string, std::string, std::less<>> resources;
  std::vector<MemoryWindow*> windows;  // the windows open now
  std::deque<std::function<void()>> events;
  bool refuseWindows = false;  // as a window system out of resources does
};

}  // namespace ui
