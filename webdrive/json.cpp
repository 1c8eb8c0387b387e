#include "webdrive/json.h"

#include <cmath>
#include <stdexcept>

namespace webdrive {
namespace {

[[noreturn]] void wrongType(const char* wanted) { throw std::runtime_error(std::string("JSON value is not ") + wanted); }

}  // namespace

Json::Json(const Array& values) : value_(nlohmann::json::array()) {
  for (const Json& value : values) value_.push_back(value.value_);
}

Json Json::object(std::initializer_list<Member> members) {
  Json made(nlohmann::json::object());
  for (const Member& member : members) made.value_[member.first] = member.second.value_;
  return made;
}

bool Json::boolean() const {
  if (!value_.is_boolean()) wrongType("a boolean");
  return value_.get<bool>();
}

double Json::number() const {
  if (!value_.is_number()) wrongType("a number");
  return value_.get<double>();
}

int Json::integer() const {
  const double value = number();
  if (value != std::trunc(value) || std::abs(value) > 2147483647.0) wrongType("a whole number");
  return static_cast<int>(value);
}

std::string Json::string() const {
  if (!value_.is_string()) wrongType("a string");
  return value_.get<std::string>();
}

Json::Array Json::array() const {
  if (!value_.is_array()) wrongType("an array");
  Array values;
  for (const nlohmann::json& value : value_) values.push_back(Json(value));
  return values;
}

Json Json::operator[](std::string_view name) const {
  if (!value_.is_object()) return {};
  const auto found = value_.find(name);
  return found == value_.end() ? Json() : Json(*found);
}

void Json::set(const std::string& name, Json value) {
  if (!value_.is_object()) wrongType("an object");
  value_[name] = std::move(value.value_);
}

// Bytes that are not UTF-8 become U+FFFD rather than stopping the message.
std::string Json::text() const { return value_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

Json Json::parse(std::string_view text) {
  try {
    return Json(nlohmann::json::parse(text));
  } catch (const nlohmann::json::parse_error& error) {
    throw std::runtime_error(std::string("not JSON (") + error.what() + ")");
  }
}

}  // namespace webdrive
