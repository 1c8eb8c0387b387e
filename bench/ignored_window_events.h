#pragma once

#include "ui/widget_set.h"

namespace bench {

// A benchmark's window: nobody asks it to close.
class IgnoredWindowEvents final : public ui::WindowEvents {
  void CloseRequested() override {}
};

}  // namespace bench
