#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/component.h"
#include "ui/control.h"
#include "ui/form_description.h"
#include "ui/published.h"
#include "ui/widget_set.h"

namespace ui {

// A top-level window built from the description stored under its class's
// name. A form class calls ReadDescription from its constructor, once its
// published fields exist.
class TForm : public TComponent, private WindowEvents {
 public:
  // `owner` or one of its owners is the application, whose widget set makes
  // the form's window.
  explicit TForm(TComponent* owner);
  ~TForm() override;

  std::string Caption;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  std::string LibraryVersion;

  void Show();
  void Close();
  bool Visible() const { return window_ && window_->Visible(); }

 protected:
  // Reads the resource named `className` in upper case, fills the published
  // fields and binds the handlers, then creates the window. Throws
  // FormDescriptionError, naming the resource and line, on anything the
  // description says that the form does not know.
  void ReadDescription(std::string_view className, const Published& published);

 private:
  void CloseRequested() override { Close(); }
  void readStoredForm(const StoredObject& root, std::string_view className, const Published& published);
  void readFormProperty(const StoredProperty& property);
  void readComponent(const StoredObject& stored, const Published& published);
  void readNames(const StoredObject& root, std::string_view className);

  WidgetSet& widgetSet_;
  std::vector<TControl*> controls_;  // owned as components; in stored order
  std::unique_ptr<NativeWindow> window_;
};

}  // namespace ui
