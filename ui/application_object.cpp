// The application object of a program, on whichever backend it links.
#include "ui/application.h"

namespace ui {
namespace {

TApplication theApplication{PlatformWidgetSet()};

}  // namespace

TApplication* const Application = &theApplication;

}  // namespace ui
