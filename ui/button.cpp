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
  // What the handler drew reaches the screen before the program waits for
  // the next event: the last row of a drawing narrower than its paint box,
  // and on Windows the device context, given back at once.
  window.AddButton(BoundsRect(), Caption, [this, &window] {
    Click();
    window.Device().endPicture();
  });
}

}  // namespace ui
