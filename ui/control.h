#pragma once

#include <string>

#include "ui/component.h"
#include "ui/form_description.h"
#include "ui/geometry.h"
#include "ui/published.h"
#include "ui/widget_set.h"

namespace ui {

// A component with a place on its form.
class TControl : public TComponent {
 public:
  using TComponent::TComponent;

  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // What a screen reader names the control where its caption does not say
  // what it is: read from the form's names (TForm::ReadDescription).
  std::string AccessibleName;

  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

  // Takes one property from the stored description; throws on a property
  // this class does not have.
  virtual void ReadProperty(const StoredProperty& property, const Published& published);
  // Makes the native side of the control on its form's window.
  virtual void PlaceOn(NativeWindow& window) = 0;

 protected:
  [[noreturn]] void unknownProperty(const StoredProperty& property) const;
  virtual const char* className() const = 0;
};

}  // namespace ui
