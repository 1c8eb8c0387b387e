#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The JSON that DevTools messages are written in: a value, its text, and
// its reading back.
namespace webdrive {

class Json {
 public:
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;  // in the order written

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool value) : value_(value) {}
  Json(int value) : value_(static_cast<double>(value)) {}
  Json(double value) : value_(value) {}
  Json(const char* value) : value_(std::string(value)) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(Array value) : value_(std::move(value)) {}
  static Json object(std::initializer_list<Member> members = {}) { return Json(Object(members)); }

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
  bool isObject() const { return std::holds_alternative<Object>(value_); }
  // The value as a type; throws std::runtime_error where it is another.
  bool boolean() const;
  double number() const;
  int integer() const;  // a number that must be whole
  const std::string& string() const;
  const Array& array() const;
  const Object& members() const;
  // A member of an object, or null where it has none of that name (or is no object).
  const Json& operator[](std::string_view name) const;
  bool has(std::string_view name) const { return !(*this)[name].isNull(); }
  // Adds or replaces a member of an object.
  void set(std::string name, Json value);

  std::string text() const;
  // Reads one value that fills `text` (blanks around it allowed); throws
  // std::runtime_error where it is not JSON.
  static Json parse(std::string_view text);

 private:
  explicit Json(Object members) : value_(std::move(members)) {}
  void write(std::string& out) const;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_ = nullptr;
};

}  // namespace webdrive
