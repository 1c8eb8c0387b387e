#pragma once

#include <string>

namespace ui::fltk::wayland {

// FLTK 1.4 only (this compiles to nothing with FLTK 1.3, which has no
// Wayland client).
//
// Asks the compositor at WAYLAND_DISPLAY itself (libwayland-client), before
// FLTK connects to it, whether it offers what FLTK's client needs
// (wl_compositor, wl_shm, xdg_wm_base, wl_seat). "" where it does;
// otherwise why not, as a message names it: 'cannot connect to the Wayland
// compositor "NAME"', '... does not answer' or '... offers no wl_seat'.
std::string whyFltkCannotConnect();

}  // namespace ui::fltk::wayland
