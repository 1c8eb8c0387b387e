#pragma once

#include <string_view>

#include "ui/geometry.h"

namespace layout {

// The main form as resources/Unit1.form lays it out, read from there: the
// one place the layout is written.
struct FormLayout {
  int left = 0;  // the window's designed position on the screen
  int top = 0;
  ui::TSize client;
  ui::TRect paintBox;  // in client coordinates
  ui::TRect button;

  // The client area where the form opens, on the screen.
  ui::TRect clientOnScreen() const { return {left, top, left + client.width, top + client.height}; }
};

// The layout in resources/Unit1.form, read once.
const FormLayout& designedLayout();
// The layout in a form description's text; throws ui::FormDescriptionError
// or std::out_of_range where it lacks a part of it.
FormLayout layoutOf(std::string_view description);

// The part of the paint box inside a client area of this size, in client coordinates.
ui::TRect visiblePaintBox(ui::TSize client);

}  // namespace layout
