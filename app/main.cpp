/*
 * Initializes the application, creates its one form, then runs it.
 */
#include "app/Unit1.h"
#include "ui/application.h"

int main() {
  ui::Application->Initialize();
  ui::Application->CreateForm(Form1);
  ui::Application->Run();
  return 0;
}
