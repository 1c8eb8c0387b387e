/*
 * Turns a form description's text into window, paint box and button positions. The parsed objects'
 * 32-bit integer properties are gathered by name, then combined into edges. The description file
 * is read on first use and its layout kept.
 */
#include "layout/form_layout.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ui/form_description.h"

namespace layout {
namespace {

// Properties of other types are left out, so at() throws std::out_of_range for them as for absent
// ones.
std::map<std::string, int> integerProperties(const ui::StoredObject& object) {
  std::map<std::string, int> integers;
  for (const auto& property : object.properties)
    if (std::holds_alternative<std::int32_t>(property.value)) integers[property.name] = ui::IntegerValue(property);
  return integers;
}

ui::TRect bounds(const ui::StoredObject& control) {
  auto integers = integerProperties(control);
  const int left = integers.at("Left"), top = integers.at("Top");
  // Edges, not sizes: Left 10 and Width 100 give a right edge of 110.
  return {left, top, left + integers.at("Width"), top + integers.at("Height")};
}

// Searches direct children only; the first match wins. The reference points into `form`, which
// must outlive it.
const ui::StoredObject& child(const ui::StoredObject& form, const std::string& name) {
  for (const auto& component : form.children)
    if (component.name == name) return component;
  throw std::runtime_error("the form description has no " + name);
}

FormLayout readLayout() {
  std::ifstream in(NEWTON_FRACTAL_FORM_DESCRIPTION);
  if (!in) throw std::runtime_error("cannot read " NEWTON_FRACTAL_FORM_DESCRIPTION);
  std::stringstream text;
  text << in.rdbuf();
  return layoutOf(text.str());
}

}  // namespace

FormLayout layoutOf(std::string_view description) {
  const ui::StoredObject form = ui::ParseFormDescription(description);
  auto integers = integerProperties(form);
  return {integers.at("Left"),
          integers.at("Top"),
          {integers.at("ClientWidth"), integers.at("ClientHeight")},
          bounds(child(form, "PaintBox1")),
          bounds(child(form, "Button1"))};
}

const FormLayout& designedLayout() {
  // If reading throws, the static stays uninitialised and the next call tries again.
  static const FormLayout layout = readLayout();
  return layout;
}

ui::TRect visiblePaintBox(ui::TSize client) {
  return designedLayout().paintBox.intersected({0, 0, client.width, client.height});
}

}  // namespace layout
