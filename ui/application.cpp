#include "ui/application.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  while (mainForm_->Visible()) widgetSet_.ProcessNextEvent();
}

void TApplication::formCreationFailed(const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  std::exit(EXIT_FAILURE);
}

}  // namespace ui
