#include "ui/fltk/fltk_widget_set.h"

#include <FL/Fl.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/x.H>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "resources/icon_sizes.h"
#include "resources/program_name.h"
#include "ui/embedded_resources.h"
#include "ui/fltk/fltk_window.h"
#include "ui/fltk/toolkit.h"

namespace ui::fltk {

namespace {

// The X server went away (it ended, or the connection broke): nothing can be
// drawn or asked for any more, not even by the destructors that a normal
// exit would run, so the program says so once and ends at once.
int displayLost(Display* display) {
  std::fprintf(stderr, "%s: lost the connection to the X display %s\n", resources::kProgramName,
               display ? DisplayString(display) : "");
  std::_Exit(EXIT_FAILURE);
}

// Opens the display Xlib names (from DISPLAY) and hands it to FLTK, whose own
// failure would say only "Can't open display:" with an empty name.
void openDisplay() {
  if (fl_display || toolkit::onWayland()) return;
  if (toolkit::openWayland()) return;  // FLTK 1.4 on a Wayland session
  Display* const display = XOpenDisplay(nullptr);
  if (!display) {
    const std::string name = XDisplayName(nullptr);
    throw std::runtime_error(name.empty() ? "cannot open display: DISPLAY is not set"
                                          : "cannot open display \"" + name + "\"");
  }
  toolkit::useDisplay(display);
  XSetIOErrorHandler(displayLost);
  std::signal(SIGPIPE, SIG_IGN);  // a write to a vanished server fails, and the handler above reports it
}

}  // namespace

FltkWidgetSet::FltkWidgetSet() = default;

const std::vector<const Fl_RGB_Image*>& FltkWidgetSet::icons() {
  if (!iconsDecoded_) decodeIcons();
  return iconViews_;
}

void FltkWidgetSet::decodeIcons() {
  iconsDecoded_ = true;
  for (const int size : resources::kIconSizes) {
    const std::string name = "MAINICON_" + std::to_string(size);
    const std::string_view png = FindEmbeddedResource(name);
    if (png.empty()) continue;
    auto icon = std::make_unique<Fl_PNG_Image>(name.c_str(), reinterpret_cast<const unsigned char*>(png.data()),
                                               static_cast<int>(png.size()));
    if (icon->w() != size || icon->h() != size) continue;
    iconViews_.push_back(icon.get());
    icons_.push_back(std::move(icon));
  }
}

FltkWidgetSet::~FltkWidgetSet() = default;

std::string_view FltkWidgetSet::Resource(std::string_view name) { return FindEmbeddedResource(name); }

std::unique_ptr<NativeWindow> FltkWidgetSet::OpenWindow(const WindowParams& params, WindowEvents& events) {
  openDisplay();
  return std::make_unique<FltkWindow>(
      params, events, [this]() -> const auto& { return icons(); });
}

void FltkWidgetSet::ProcessNextEvent() { Fl::wait(); }

}  // namespace ui::fltk

ui::WidgetSet& ui::PlatformWidgetSet() {
  static fltk::FltkWidgetSet widgetSet;
  return widgetSet;
}
