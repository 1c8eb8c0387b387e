#include "ui/control.h"

namespace ui {

void TControl::ReadProperty(const StoredProperty& property, const Published&) {
  if (property.name == "Left") {
    Left = IntegerValue(property);
  } else if (property.name == "Top") {
    Top = IntegerValue(property);
  } else if (property.name == "Width") {
    Width = IntegerValue(property);
  } else if (property.name == "Height") {
    Height = IntegerValue(property);
  } else {
    unknownProperty(property);
  }
}

void TControl::unknownProperty(const StoredProperty& property) const {
  throw FormDescriptionError(property.line, std::string(className()) + " has no property " + property.name);
}

}  // namespace ui
