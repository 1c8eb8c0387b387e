#include "ui/application.h"

#include <cstdio>
#include <cstdlib>

#include "resources/program_name.h"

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

// One line, named the way command-line tools name themselves on stderr.
void WidgetSet::ShowFatalError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", resources::kProgramName, message.c_str());
}

}  // namespace ui
