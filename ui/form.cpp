#include "ui/form.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "ui/application.h"
#include "ui/button.h"
#include "ui/paint_box.h"

namespace ui {
namespace {

// A form's windows come from the widget set of the application that owns it.
WidgetSet& widgetSetOf(TComponent* owner) {
  // The climb starts at the owner itself, so a form owned by another form still reaches the
  // application.
  for (; owner; owner = owner->Owner())
    if (auto* application = dynamic_cast<TApplication*>(owner)) return application->widgetSet();
  throw std::logic_error("a form must be owned by an application");
}

// The component classes a description may name.
std::unique_ptr<TControl> newControl(const std::string& className, TComponent* owner) {
  if (className == "TButton") return std::make_unique<TButton>(owner);
  if (className == "TPaintBox") return std::make_unique<TPaintBox>(owner);
  // Null leaves the error to readComponent, which knows the line.
  return nullptr;
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  // The lambda takes unsigned char because toupper is undefined for negative values other than
  // EOF; "TButton" would become "TBUTTON".
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner), widgetSet_(widgetSetOf(owner)) {}

// Members are destroyed before the base class, so window_ goes while the controls its callbacks
// point to still exist; TComponent frees those afterwards.
TForm::~TForm() = default;

void TForm::Show() {
  // Until ReadDescription has opened the window this does nothing, and Visible() stays false.
  if (window_) window_->Show();
}

void TForm::Close() {
  if (window_) window_->Hide();
}

void TForm::ReadDescription(std::string_view className, const Published& published) {
  const std::string resourceName = upperCase(className);
  try {
    const std::string_view text = widgetSet_.Resource(resourceName);
    if (text.empty()) throw FormDescriptionError(0, "the executable holds no such resource");
    readStoredForm(ParseFormDescription(text), className, published);
  } catch (const FormDescriptionError& error) {
    throw error.inResource(resourceName);
  }
  // What assistive technology names the controls, where the executable
  // holds it: a description of its own, beside the form's.
  const std::string namesName = resourceName + "_NAMES";
  try {
    const std::string_view names = widgetSet_.Resource(namesName);
    if (!names.empty()) readNames(ParseFormDescription(names), className);
  } catch (const FormDescriptionError& error) {
    throw error.inResource(namesName);
  }
  window_ = widgetSet_.OpenWindow({Left, Top, {ClientWidth, ClientHeight}, Caption}, *this);
  for (TControl* control : controls_) control->PlaceOn(*window_);
}

void TForm::readStoredForm(const StoredObject& root, std::string_view className, const Published& published) {
  if (root.className != className)
    throw FormDescriptionError(root.line, "describes a " + root.className + ", not a " + std::string(className));
  Name = root.name;
  for (const StoredProperty& property : root.properties) readFormProperty(property);
  for (const StoredObject& child : root.children) readComponent(child, published);
  // The reverse of the check in readComponent: there a component needs a field, here a field needs
  // a component.
  for (const Published::Field& field : published.fields) {
    const bool stored = std::any_of(controls_.begin(), controls_.end(),
                                    [&](const TControl* control) { return control->Name == field.name; });
    if (!stored) throw FormDescriptionError(root.line, "no component for the field " + field.name);
  }
}

void TForm::readNames(const StoredObject& root, std::string_view className) {
  if (root.className != className || root.name != Name)
    throw FormDescriptionError(root.line, "names a " + root.className + " " + root.name + ", not this form");
  if (!root.properties.empty()) throw FormDescriptionError(root.properties.front().line, "a form's name is its caption");
  for (const StoredObject& child : root.children) {
    const auto control = std::find_if(controls_.begin(), controls_.end(),
                                      [&](const TControl* candidate) { return candidate->Name == child.name; });
    if (control == controls_.end()) throw FormDescriptionError(child.line, "the form has no component " + child.name);
    if (!child.children.empty()) throw FormDescriptionError(child.children.front().line, "a control holds no components");
    for (const StoredProperty& property : child.properties)
      if (!ReadMember(property, {}, {{"AccessibleName", &(*control)->AccessibleName}}))
        throw FormDescriptionError(property.line, "a control's name is its AccessibleName, not " + property.name);
  }
}

void TForm::readFormProperty(const StoredProperty& property) {
  const bool known = ReadMember(property,
                                {{"Left", &Left},
                                 {"Top", &Top},
                                 {"Width", &Width},
                                 {"Height", &Height},
                                 {"ClientWidth", &ClientWidth},
                                 {"ClientHeight", &ClientHeight}},
                                {{"Caption", &Caption}, {"LibraryVersion", &LibraryVersion}});
  if (!known) throw FormDescriptionError(property.line, "a form has no property " + property.name);
}

void TForm::readComponent(const StoredObject& stored, const Published& published) {
  std::unique_ptr<TControl> control = newControl(stored.className, this);
  if (!control) throw FormDescriptionError(stored.line, "no component class " + stored.className);
  if (!stored.children.empty())
    throw FormDescriptionError(stored.children.front().line, "a " + stored.className + " holds no components");
  const auto field = std::find_if(published.fields.begin(), published.fields.end(),
                                  [&](const Published::Field& candidate) { return candidate.name == stored.name; });
  if (field == published.fields.end()) throw FormDescriptionError(stored.line, "the form has no field " + stored.name);
  for (const TControl* existing : controls_)
    if (existing->Name == stored.name) throw FormDescriptionError(stored.line, "a second component " + stored.name);
  if (!field->bind(*control))
    throw FormDescriptionError(stored.line, "the field " + stored.name + " is not a " + stored.className);

  control->Name = stored.name;
  for (const StoredProperty& property : stored.properties) control->ReadProperty(property, published);
  // The raw pointer is taken first, since control is null once moved from.
  controls_.push_back(control.get());
  InsertComponent(std::move(control));
}

}  // namespace ui
