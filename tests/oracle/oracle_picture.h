#pragma once

#include "ui/geometry.h"
#include "xdrive/x_client.h"

namespace oracle {

// What the paint box must show after a press with the form's client area at
// `client` (the part of the paint box inside it), from the oracle's step
// counts; for clients up to 1920 x 1200.
xdrive::Image expectedPicture(ui::TSize client);

}  // namespace oracle
