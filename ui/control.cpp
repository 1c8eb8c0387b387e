/*
 * Reads a control's position and size as the last stop for properties its subclass didn't take;
 * other names become errors carrying their line.
 */
#include "ui/control.h"

namespace ui {

void TControl::ReadProperty(const StoredProperty& property, const Published&) {
  if (!ReadMember(property, {{"Left", &Left}, {"Top", &Top}, {"Width", &Width}, {"Height", &Height}}))
    unknownProperty(property);
}

void TControl::unknownProperty(const StoredProperty& property) const {
  throw FormDescriptionError(property.line, std::string(className()) + " has no property " + property.name);
}

}  // namespace ui
