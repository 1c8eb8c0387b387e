#pragma once

#include "ui/geometry.h"
#include "xdrive/x_client.h"

namespace xdrive {

// What the program's own renderer puts in the paint box with the form's
// client area at `client`: the part of the paint box inside the client area.
// For the demo and the benchmarks, which need to know when a drawing is done;
// the tests take their pictures from the oracle instead.
Image renderedPicture(ui::TSize client);

}  // namespace xdrive
