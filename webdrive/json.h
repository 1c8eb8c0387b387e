#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The JSON that DevTools messages are written in: a value, its text, and
// its reading back, on nlohmann-json.
namespace webdrive {

class Json {
 public:
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;

  Json() = default;  // null
  Json(std::nullptr_t) {}
  Json(bool value) : value_(value) {}
  Json(int value) : value_(value) {}
  Json(double value) : value_(value) {}
  Json(const char* value) : value_(value) {}
  Json(std::string value) : value_(std::move(value)) {}
  Json(const Array& values);
  static Json object(std::initializer_list<Member> members = {});

  bool isNull() const { return value_.is_null(); }
  bool isObject() const { return value_.is_object(); }
  // The value as a type; throws std::runtime_error where it is another.
  bool boolean() const;
  double number() const;
  int integer() const;  // a number that must be whole
  std::string string() const;
  Array array() const;
  // A member of an object, or null where it has none of that name (or is no object).
  Json operator[](std::string_view name) const;
  bool has(std::string_view name) const { return !(*this)[name].isNull(); }
  // Adds or replaces a member of an object.
  void set(const std::string& name, Json value);

  std::string text() const;
  // Reads one value that fills `text` (blanks around it allowed); throws
  // std::runtime_error where it is not JSON.
  static Json parse(std::string_view text);

 private:
  explicit Json(nlohmann::json value) : value_(std::move(value)) {}
  nlohmann::json value_;
};

}  // namespace webdrive
