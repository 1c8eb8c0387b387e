#include "ui/fltk/fltk_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include <memory>

#include "resources/program_name.h"
#include "ui/fltk/fltk_accessibility.h"
#include "ui/fltk/toolkit.h"

namespace ui::fltk {
namespace {

// Designed pixels in the toolkit's units: FLTK 1.3 leaves the screen's scale
// to the backend (ui/fltk/toolkit.h).
int own(int designed) { return designed * toolkit::ownScale(); }

// A push button that keeps its caption and its handler.
class PushButton final : public Fl_Button {
 public:
  PushButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick)
      : Fl_Button(own(bounds.left), own(bounds.top), own(bounds.width()), own(bounds.height())),
        caption_(caption),
        onClick_(std::move(onClick)) {
    label(caption_.c_str());
    labelsize(own(FL_NORMAL_SIZE));
    callback([](Fl_Widget* button, void*) { static_cast<PushButton*>(button)->onClick_(); });
  }

 private:
  std::string caption_;
  std::function<void()> onClick_;
};

// An area that draws nothing: the window's background shows wherever it is
// repainted, and it tells its control that it was.
class PaintArea final : public Fl_Widget {
 public:
  PaintArea(const TRect& bounds, std::function<void()> onRepaint)
      : Fl_Widget(own(bounds.left), own(bounds.top), own(bounds.width()), own(bounds.height())),
        onRepaint_(std::move(onRepaint)) {}

 protected:
  void draw() override { onRepaint_(); }

 private:
  std::function<void()> onRepaint_;
};

}  // namespace

FormWindow::FormWindow(const WindowParams& params, WindowEvents& events)
    : Fl_Window(own(params.left), own(params.top), own(params.clientSize.width), own(params.clientSize.height)) {
  copy_label(params.caption.c_str());
  // The window class ties the window to the desktop entry (StartupWMClass).
  xclass(resources::kProgramName);
  size_range(1, 1);  // sizeable, although no child follows the size
  callback(closeCallback, &events);
  end();
}

void FormWindow::closeCallback(Fl_Widget*, void* events) {
  // The toolkit also calls this for Escape; a form does not close on a key.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  static_cast<WindowEvents*>(events)->CloseRequested();
}

FltkWindow::FltkWindow(const WindowParams& params, WindowEvents& events, IconSource icons)
    : window_(params, events), icons_(std::move(icons)) {
  accessibility::AddWindow(window_);
}

FltkWindow::~FltkWindow() { accessibility::RemoveWindow(window_); }

void FltkWindow::Show() {
  // The icon goes with the window, before its map: a window manager takes
  // a window on when it is asked to map it, and one (fluxbox) misses an
  // icon that arrives while it does.
  if (icons_) {
    const std::vector<const Fl_RGB_Image*>& icons = icons_();
    if (!icons.empty()) window_.icons(const_cast<const Fl_RGB_Image**>(icons.data()), static_cast<int>(icons.size()));
  }
  window_.show();
  accessibility::Start();
}

void FltkWindow::AddButton(const TRect& bounds, const std::string& caption, std::function<void()> onClick) {
  auto* button = new PushButton(bounds, caption, [this, onClick = std::move(onClick)] {
    accessibility::WhileBusy(window_, onClick);
  });
  window_.add(button);  // the window frees its children
  accessibility::AddButton(window_, *button, caption);
}

void FltkWindow::AddPaintArea(const TRect& bounds, const std::string& name, std::function<void()> onRepaint) {
  auto* area = new PaintArea(bounds, std::move(onRepaint));
  window_.add(area);
  accessibility::AddPicture(window_, *area, name);
}

}  // namespace ui::fltk
