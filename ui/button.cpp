#include "ui/button.h"

namespace ui {

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::ReadProperty(const StoredProperty& property, const Published& published) {
  if (ReadMember(property, {{"TabOrder", &TabOrder}}, {{"Caption", &Caption}})) return;
  if (property.name == "OnClick") {
    const std::string& name = IdentifierValue(property);
    const TNotifyEvent* handler = published.findHandler(name);
    if (!handler) throw FormDescriptionError(property.line, "the form has no handler " + name);
    OnClick = *handler;
  } else {
    TControl::ReadProperty(property, published);
  }
}

void TButton::PlaceOn(NativeWindow& window) {
  window.AddButton(BoundsRect(), Caption, [this] { Click(); });
}

}  // namespace ui
