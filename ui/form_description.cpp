/*
 * Turns the text of a form description into a tree of stored objects and reads typed values back
 * out of it. The parser works line by line with a stack of open objects: a header pushes one, a
 * property goes to the innermost, and 'end' moves the finished object into its parent or, at the
 * outermost level, into the list of roots. Objects and properties keep their line number, so that
 * a value of the wrong kind, noticed only when a class reads it, can still be reported with its
 * place in the text.
 */
#include "ui/form_description.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace ui {
namespace {

// The cast matters: a byte of a UTF-8 sequence is negative where char is signed, and std::isalpha
// is undefined for negative values other than EOF.
bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isIdentifier(std::string_view text) {
  if (text.empty() || !isIdentifierStart(text.front())) return false;
  for (char c : text)
    if (!isIdentifierChar(c)) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  // '\r' counts as blank, so lines ending in CRLF parse like those ending in LF.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, codePoint = lead & 0x07;
    } else {
      // Reached by a stray continuation byte, by 0xC0 and 0xC1, which could only begin overlong
      // forms, and by 0xF5 and up, which would pass U+10FFFF.
      return false;
    }
    // A sequence cut off by the end of the text must be refused before its missing bytes are read.
    if (i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    // The smallest code point that needs each length, indexed by length. E0 80 80 decodes to 0,
    // below 0x800, and is refused as overlong; ED A0 80 decodes to 0xD800 and is refused as a
    // surrogate.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// Expects text that begins with a quote, as parseValue checks, and returns the content with its
// escapes resolved.
std::string parseString(std::string_view text, int line) {
  std::string value;
  std::size_t i = 1;  // past the opening quote
  for (; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\') {
      // Steps onto the escaped character, which is then appended like any other, so an escaped
      // quote does not end the loop. A backslash at the very end throws before anything past the
      // text is read.
      if (++i == text.size() || (text[i] != '"' && text[i] != '\\'))
        throw FormDescriptionError(line, "a string may only escape \\\" and \\\\");
    }
    value += text[i];
  }
  // The loop stops at an unescaped quote or at the end of the text, and only a quote in last place
  // passes. For "ab" x it stops at 3 while the last index is 5; for a lone quote it stops at 1
  // while the last index is 0.
  if (i != text.size() - 1) throw FormDescriptionError(line, "a string must end with \" at the end of its line");
  if (!isValidUtf8(value)) throw FormDescriptionError(line, "a string is not valid UTF-8");
  return value;
}

PropertyValue parseValue(std::string_view text, int line) {
  if (text.empty()) throw FormDescriptionError(line, "a property needs a value after '='");
  if (text.front() == '"') return parseString(text, line);
  // Names can be tried before numbers because an identifier never begins with a digit or a minus
  // sign.
  if (isIdentifier(text)) return Identifier{std::string(text)};
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error == std::errc::result_out_of_range) throw FormDescriptionError(line, "the number does not fit 32 bits");
  // from_chars stops at the first character it cannot use and still reports success: 12px yields
  // 12 with the end at the p. Comparing the end refuses such leftovers.
  if (error != std::errc{} || end != text.data() + text.size())
    throw FormDescriptionError(line, "a value must be a number, a \"string\" or a name");
  return number;
}

StoredObject parseObjectHeader(std::string_view rest, int line) {
  // Splits at the first colon; a second one lands in the class name and fails the identifier
  // check.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) throw FormDescriptionError(line, "expected 'object Name: Class'");
  const std::string_view name = trimmed(rest.substr(0, colon));
  const std::string_view className = trimmed(rest.substr(colon + 1));
  if (!isIdentifier(name) || !isIdentifier(className))
    throw FormDescriptionError(line, "expected 'object Name: Class'");
  return {std::string(name), std::string(className), line, {}, {}};
}

}  // namespace

StoredObject ParseFormDescription(std::string_view text) {
  std::vector<StoredObject> open;  // the objects not yet closed, innermost last
  std::vector<StoredObject> roots;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const auto newline = text.find('\n');
    const std::string_view content = trimmed(text.substr(0, newline));
    // The last line may lack a newline; emptying the text then ends the loop.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (content.empty() || content.front() == '#') continue;

    if (content.starts_with("object ")) {
      open.push_back(parseObjectHeader(content.substr(7), line));
    } else if (content == "end") {
      if (open.empty()) throw FormDescriptionError(line, "'end' without an open object");
      // Moved out before pop_back destroys the element; after the pop, the back of the stack is
      // the parent.
      StoredObject closed = std::move(open.back());
      open.pop_back();
      (open.empty() ? roots : open.back().children).push_back(std::move(closed));
    } else {
      // The first '=' separates name and value, so a string value may itself contain '='.
      const auto equals = content.find('=');
      const std::string_view name = trimmed(content.substr(0, equals));
      if (equals == std::string_view::npos || !isIdentifier(name))
        throw FormDescriptionError(line, "expected 'object', 'end' or 'Property = value'");
      if (open.empty()) throw FormDescriptionError(line, "a property outside any object");
      open.back().properties.push_back(
          {std::string(name), parseValue(trimmed(content.substr(equals + 1)), line), line});
    }
  }
  // Names the innermost open object, by the line of its header.
  if (!open.empty()) throw FormDescriptionError(open.back().line, "object " + open.back().name + " has no 'end'");
  // Without a root the error carries the number of the last line, which is 0 for an empty text;
  // with several it points at the header of the second.
  if (roots.size() != 1)
    throw FormDescriptionError(roots.empty() ? line : roots[1].line, "a description holds exactly one form");
  return std::move(roots.front());
}

std::int32_t IntegerValue(const StoredProperty& property) {
  if (const auto* value = std::get_if<std::int32_t>(&property.value)) return *value;
  throw FormDescriptionError(property.line, property.name + " must be a number");
}

// The reference points into the property and is valid only as long as the property keeps that
// value.
const std::string& StringValue(const StoredProperty& property) {
  if (const auto* value = std::get_if<std::string>(&property.value)) return *value;
  throw FormDescriptionError(property.line, property.name + " must be a \"string\"");
}

const std::string& IdentifierValue(const StoredProperty& property) {
  if (const auto* value = std::get_if<Identifier>(&property.value)) return value->name;
  throw FormDescriptionError(property.line, property.name + " must be the name of a handler");
}

// The name alone selects the member, integers before strings. A name that matches with a value of
// the wrong kind throws and is not tried further.
bool ReadMember(const StoredProperty& property, std::initializer_list<IntegerMember> integers,
                std::initializer_list<StringMember> strings) {
  for (const IntegerMember& integer : integers) {
    if (property.name != integer.name) continue;
    *integer.member = IntegerValue(property);
    return true;
  }
  for (const StringMember& string : strings) {
    if (property.name != string.name) continue;
    *string.member = StringValue(property);
    return true;
  }
  return false;
}

}  // namespace ui
