#include "ui/application.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  while (mainForm_->Visible()) widgetSet_.ProcessNextEvent();
}

void WidgetSet::ReportFatalError(const std::string& message) {
  ShowFatalError(message);
  std::exit(EXIT_FAILURE);
}

void WidgetSet::ShowFatalError(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

}  // namespace ui
