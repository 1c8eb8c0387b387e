/*
 * Reads JSON text into a tree of Json values, gives typed access to it, and writes it back as
 * text. Parsing hands the text to a Reader, whose methods call each other for nested values and
 * share one position that moves forward only. Writing walks the tree the same way, appending to a
 * single string. Errors in the text, and requests for a type the value does not have, throw
 * std::runtime_error, while looking up an absent member gives null.
 */
#include "webdrive/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace webdrive {
namespace {

[[noreturn]] void wrongType(const char* wanted) { throw std::runtime_error(std::string("JSON value is not ") + wanted); }

// Lookups return a reference to this when a member is absent, so it has to outlive them all.
const Json kNull;

// The lead byte tells the length, and each further byte carries six bits: 0xE9 becomes C3 A9, and
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void writeString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
          out += escape;
        } else {
          out += c;  // UTF-8 passes as it is
        }
    }
  }
  out += '"';
}

// A recursive descent over the text, as RFC 8259 has it.
class Reader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit Reader(std::string_view text) : text_(text) {}

  Json document() {
    Json value = any();
    blanks();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("not JSON (" + what + " at offset " + std::to_string(at_) + ")");
  }
  void blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // Skips blanks and fails at the end of the text, so callers can use the character without a
  // bounds check. Inside a string it would swallow spaces, which is why string() indexes the text
  // itself.
  char peek() {
    blanks();
    if (at_ == text_.size()) fail("end of text");
    return text_[at_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }
  // Moves on only after a full match, so a failed try leaves the position for the next one.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  Json any() {
    // Bounds the recursion, and with it the stack that hostile or broken text can use: 200 nested
    // values pass, the next one fails.
    if (++depth_ > 200) fail("nesting too deep");
    Json value;
    const char c = peek();
    if (c == '{') {
      value = object();
    } else if (c == '[') {
      value = array();
    } else if (c == '"') {
      value = string();
    } else if (word("true")) {
      value = true;
    } else if (word("false")) {
      value = false;
    } else if (word("null")) {
      value = nullptr;
    } else {
      // Whatever starts no other value ends up here, so a stray letter is reported by number() as
      // an unexpected character.
      value = number();
    }
    --depth_;
    return value;
  }

  Json object() {
    expect('{');
    Json value = Json::object();
    if (peek() == '}') {
      ++at_;
      return value;
    }
    for (;;) {
      // Checked after each comma too, so {"a":1,} is refused.
      if (peek() != '"') fail("expected a member name");
      std::string name = string();
      expect(':');
      // A repeated name replaces the earlier value, as set() does: {"a":1,"a":2} holds a single
      // member, 2.
      value.set(std::move(name), any());
      if (peek() == '}') {
        ++at_;
        return value;
      }
      expect(',');
    }
  }

  Json array() {
    expect('[');
    Json::Array items;
    if (peek() == ']') {
      ++at_;
      return items;
    }
    for (;;) {
      items.push_back(any());
      if (peek() == ']') {
        ++at_;
        return items;
      }
      expect(',');
    }
  }

  // Starts just after the 'u' and reads exactly four digits, in either case.
  unsigned hex4() {
    if (at_ + 4 > text_.size()) fail("short \\u escape");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= c - '0';
      else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
      else fail("bad \\u escape");
    }
    return code;
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (at_ == text_.size()) fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) fail("unterminated escape");
      switch (const char e = text_[at_++]) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = hex4();
          // A pair of UTF-16 surrogates is one character; a lone one is
          // kept as the replacement character.
          if (code >= 0xD800 && code < 0xDC00 && word("\\u")) {
            const unsigned low = hex4();
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
            // 0x1F600.
            code = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
          } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
          }
          appendUtf8(out, code);
          break;
        }
        default: fail("bad escape");
      }
    }
  }

  Json number() {
    // The scan settles where the number ends and what form it has before from_chars converts it;
    // from_chars alone would also take "inf" and "nan".
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (!digits()) fail("unexpected character");
    // The comma operator steps over the point before digits are demanded, so "1." fails.
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) fail("bad number");
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) fail("bad number");
    }
    double value = 0;
    const char* const first = text_.data() + start;
    // 1e999 is an error here, not infinity. from_chars ignores the locale, so the decimal point is
    // a point everywhere.
    if (std::from_chars(first, text_.data() + at_, value).ec != std::errc{}) fail("number out of range");
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

bool Json::boolean() const {
  if (const auto* value = std::get_if<bool>(&value_)) return *value;
  wrongType("a boolean");
}

double Json::number() const {
  if (const auto* value = std::get_if<double>(&value_)) return *value;
  wrongType("a number");
}

int Json::integer() const {
  const double value = number();
  // Checked before the cast, which is undefined for values an int cannot hold. 2.5 fails the first
  // test, 3000000000 the second.
  if (value != std::floor(value) || std::fabs(value) > 2147483647.0) wrongType("a whole number");
  return static_cast<int>(value);
}

const std::string& Json::string() const {
  if (const auto* value = std::get_if<std::string>(&value_)) return *value;
  wrongType("a string");
}

const Json::Array& Json::array() const {
  if (const auto* value = std::get_if<Array>(&value_)) return *value;
  wrongType("an array");
}

const Json::Object& Json::members() const {
  if (const auto* value = std::get_if<Object>(&value_)) return *value;
  wrongType("an object");
}

// A value that is not an object also gives null, so lookups can be chained through absent members
// and only the final typed access throws.
const Json& Json::operator[](std::string_view name) const {
  if (const auto* members = std::get_if<Object>(&value_))
    for (const Member& member : *members)
      if (member.first == name) return member.second;
  return kNull;
}

// Members keep the order in which they were first set; a replaced value stays in its old place.
// Each call searches from the start, which suits small objects.
void Json::set(std::string name, Json value) {
  auto* members = std::get_if<Object>(&value_);
  if (!members) wrongType("an object");
  for (Member& member : *members)
    if (member.first == name) {
      member.second = std::move(value);
      return;
    }
  members->emplace_back(std::move(name), std::move(value));
}

void Json::write(std::string& out) const {
  if (isNull()) {
    out += "null";
  } else if (const auto* flag = std::get_if<bool>(&value_)) {
    out += *flag ? "true" : "false";
  } else if (const auto* number = std::get_if<double>(&value_)) {
    // NaN is refused here too.
    if (!std::isfinite(*number)) throw std::runtime_error("JSON has no infinite numbers");
    // Room enough for both forms: %.17g needs at most 24 characters, and whole numbers below 1e15
    // need 16 with their sign. 5 is written as 5, and 0.1 as 0.10000000000000001.
    char digits[32];
    // Whole numbers as integers; others with every digit a double needs.
    if (*number == std::floor(*number) && std::fabs(*number) < 1e15)
      std::snprintf(digits, sizeof digits, "%.0f", *number);
    else
      std::snprintf(digits, sizeof digits, "%.17g", *number);
    out += digits;
  } else if (const auto* text = std::get_if<std::string>(&value_)) {
    writeString(out, *text);
  } else if (const auto* items = std::get_if<Array>(&value_)) {
    out += '[';
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (i) out += ',';
      (*items)[i].write(out);
    }
    out += ']';
  } else {
    out += '{';
    bool first = true;
    // Only an object is left at this point; a further kind of value would need its own branch
    // above, or std::get would throw.
    for (const Member& member : std::get<Object>(value_)) {
      if (!first) out += ',';
      first = false;
      writeString(out, member.first);
      out += ':';
      member.second.write(out);
    }
    out += '}';
  }
}

std::string Json::text() const {
  std::string out;
  write(out);
  return out;
}

// Strings are copied into the result, so the caller may discard the text afterwards, as
// Browser::receive does with its buffer.
Json Json::parse(std::string_view text) { return Reader(text).document(); }

}  // namespace webdrive
