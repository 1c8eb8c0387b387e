#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

// A form's stored description, as text:
//
//   # a comment
//   object Form1: TForm1
//     Caption = "Form1"      (a string: UTF-8, with \" and \\ as escapes)
//     Left = 325             (a 32-bit integer)
//     object Button1: TButton
//       OnClick = Button1Click   (a name: an event handler of the form)
//     end
//   end
//
// One root object; properties keep the order in which they are stored.

struct Identifier {
  std::string name;
  friend bool operator==(const Identifier&, const Identifier&) = default;
};

using PropertyValue = std::variant<std::int32_t, std::string, Identifier>;

struct StoredProperty {
  std::string name;
  PropertyValue value;
  int line = 0;
};

struct StoredObject {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<StoredProperty> properties;
  std::vector<StoredObject> children;
};

// A description that does not say what the program expects: a programming
// error, reported with the line it is on.
class FormDescriptionError : public std::runtime_error {
 public:
  FormDescriptionError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line), message_(message) {}
  int line() const { return line_; }

  // The same error, naming the resource the description was read from.
  FormDescriptionError inResource(const std::string& resource) const {
    return FormDescriptionError(resource, line_, message_);
  }

 private:
  FormDescriptionError(const std::string& resource, int line, const std::string& message)
      : std::runtime_error("form description " + resource + ", line " + std::to_string(line) + ": " + message),
        line_(line),
        message_(message) {}

  int line_;
  std::string message_;
};

StoredObject ParseFormDescription(std::string_view text);

// The value of a property that must be of one kind; throws otherwise.
std::int32_t IntegerValue(const StoredProperty& property);
const std::string& StringValue(const StoredProperty& property);
const std::string& IdentifierValue(const StoredProperty& property);

// The members a class reads from its stored properties, by name.
struct IntegerMember {
  const char* name;
  int* member;
};
struct StringMember {
  const char* name;
  std::string* member;
};

// Stores the property's value in the member of the same name; false where
// none has its name, and throws where the value is of the wrong kind.
bool ReadMember(const StoredProperty& property, std::initializer_list<IntegerMember> integers,
                std::initializer_list<StringMember> strings = {});

}  // namespace ui
