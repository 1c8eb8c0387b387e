#pragma once

#include <exception>
#include <memory>
#include <new>

#include "ui/component.h"
#include "ui/form.h"
#include "ui/widget_set.h"

namespace ui {

// The program's one application object: it owns the forms and runs the event
// loop until the main form closes.
class TApplication : public TComponent {
 public:
  explicit TApplication(WidgetSet& widgetSet) : TComponent(nullptr), widgetSet_(widgetSet) {}

  void Initialize() {}

  // Creates a form owned by the application. `reference` is set before the
  // form's constructor runs, so the form's own code can already use it. The
  // first form created becomes the main form.
  template <class Form>
  void CreateForm(Form*& reference);

  // Shows the main form and processes events until it is closed.
  void Run();

  TForm* MainForm() const { return mainForm_; }
  WidgetSet& widgetSet() const { return widgetSet_; }

 private:
  // A form that cannot be built is a programming error, or a window system
  // that refuses a window: the widget set says so in one line, then exits.
  [[noreturn]] void formCreationFailed(const std::exception& error) { widgetSet_.ReportFatalError(error.what()); }

  WidgetSet& widgetSet_;
  TForm* mainForm_ = nullptr;
};

template <class Form>
void TApplication::CreateForm(Form*& reference) {
  void* storage = ::operator new(sizeof(Form));
  reference = static_cast<Form*>(storage);
  try {
    reference = new (storage) Form(this);
  } catch (const std::exception& error) {
    ::operator delete(storage);
    reference = nullptr;
    formCreationFailed(error);
  }
  if (!mainForm_) mainForm_ = reference;
  InsertComponent(std::unique_ptr<TComponent>(reference));
}

// Created when the program starts, freed (with its forms) when it ends.
extern TApplication* const Application;

}  // namespace ui
