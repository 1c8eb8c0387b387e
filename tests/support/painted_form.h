#pragma once

#include <chrono>

#include "ui/geometry.h"
#include "ui/graphics_color.h"
#include "xdrive/x_client.h"

// The form as the screen shows it to a person about to press: where its
// button is drawn, and the wait for its first paint. A window is mapped
// before the program paints it, and a press that came first would be drawn
// and then painted over by that first paint.
namespace support {

// The smallest rectangle holding every pixel of `area` that is not
// `background`, in client coordinates.
ui::TRect drawnBounds(xdrive::Screen& screen, Window window, const ui::TRect& area, ui::TGraphicsColor background);

// The form's background, from a spot no control covers: the client area's
// bottom-right corner.
ui::TGraphicsColor formBackground(xdrive::Screen& screen, Window window);

// Where the button is drawn on `background`, in the band below the paint box.
ui::TRect buttonBounds(xdrive::Screen& screen, Window window, ui::TGraphicsColor background);

// Whether the form is painted: its button drawn in its designed place.
bool buttonInPlace(xdrive::Screen& screen, Window window);

// Polls the screen until the button is in place; whether it was within `limit`.
bool awaitPaintedForm(xdrive::Screen& screen, Window window, std::chrono::milliseconds limit);

}  // namespace support
