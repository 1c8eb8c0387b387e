/*
 * Plays the window system in memory. Windows enter themselves in the widget set's list when opened
 * and leave it when destroyed, and ProcessNextEvent runs queued functions one at a time, in order.
 */
#include "ui/memory/memory_widget_set.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

MemoryWindow::MemoryWindow(const WindowParams& windowParams, WindowEvents& windowEvents,
                           std::vector<MemoryWindow*>& openWindows)
    : params(windowParams), device(windowParams.clientSize), events_(windowEvents), openWindows_(openWindows) {
  // The list holds a bare pointer to this window and is used again by the destructor, so it must
  // outlive the window.
  openWindows_.push_back(this);
}

MemoryWindow::~MemoryWindow() { openWindows_.erase(std::find(openWindows_.begin(), openWindows_.end(), this)); }

void MemoryWindow::repaint(const TRect& area) {
  // The background comes first, so that whatever a repaint callback draws stays visible.
  device.fillRect(area, MemoryDevice::kBackground);
  for (const PaintArea& paintArea : paintAreas)
    if (!paintArea.bounds.intersected(area).isEmpty()) paintArea.onRepaint();
}

std::string_view MemoryWidgetSet::Resource(std::string_view name) {
  // Looks the view up without building a string, as the map's transparent comparator allows.
  const auto found = resources.find(name);
  return found == resources.end() ? std::string_view{} : std::string_view{found->second};
}

std::unique_ptr<NativeWindow> MemoryWidgetSet::OpenWindow(const WindowParams& params, WindowEvents& windowEvents) {
  if (refuseWindows) throw std::runtime_error("the window system refused the window \"" + params.caption + "\"");
  return std::make_unique<MemoryWindow>(params, windowEvents, windows);
}

void MemoryWidgetSet::ProcessNextEvent() {
  if (events.empty()) {
    for (MemoryWindow* window : windows) window->requestClose();
    return;
  }
  // Taken off the queue before it runs, so the event may queue others or process further events
  // without running itself twice.
  const auto event = std::move(events.front());
  events.pop_front();
  event();
}

}  // namespace ui
