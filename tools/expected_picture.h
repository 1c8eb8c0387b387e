#pragma once

#include "tools/x_session.h"
#include "ui/geometry.h"

namespace xdrive {

// Where the main form places its drawing area and its button.
inline constexpr ui::TRect kPaintBox{8, 8, 640, 464};
inline constexpr ui::TRect kButton{8, 472, 104, 504};

// What the paint box shows after a press, with the form's client area at
// `client`: the part of the paint box inside the client area.
Image expectedPicture(ui::TSize client);

// The part of the paint box inside a client area of this size, in client coordinates.
ui::TRect visiblePaintBox(ui::TSize client);

}  // namespace xdrive
