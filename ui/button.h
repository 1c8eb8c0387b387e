#pragma once

#include <string>

#include "ui/control.h"

namespace ui {

class TButton : public TControl {
 public:
  using TControl::TControl;

  std::string Caption;
  int TabOrder = 0;
  TNotifyEvent OnClick;

  // What a press does: the click event, with this button as its sender.
  void Click();

  void ReadProperty(const StoredProperty& property, const Published& published) override;
  void PlaceOn(NativeWindow& window) override;

 protected:
  const char* className() const override { return "TButton"; }
};

}  // namespace ui
