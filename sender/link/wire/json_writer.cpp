#include "sender/link/wire/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

template <class Number>
void appendNumber(std::string& out, Number value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// Length of the well-formed UTF-8 sequence that starts text[at] (lead byte 0x80 or above), or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

void appendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      appendEscapedAscii(out, c);
      ++at;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text, at);
    if (length == 0) {
      out += kReplacementCharacter;
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  out += '"';
}

KXJsonObjectWriter::KXJsonObjectWriter() : text_("{") {}

void KXJsonObjectWriter::key(std::string_view name) {
  if (!empty_) text_ += ',';
  empty_ = false;
  appendJsonString(text_, name);
  text_ += ':';
}

void KXJsonObjectWriter::string(std::string_view name, std::string_view value) {
  key(name);
  appendJsonString(text_, value);
}

void KXJsonObjectWriter::integer(std::string_view name, std::int64_t value) {
  key(name);
  appendNumber(text_, value);
}

void KXJsonObjectWriter::unsignedInteger(std::string_view name, std::uint64_t value) {
  key(name);
  appendNumber(text_, value);
}

void KXJsonObjectWriter::boolean(std::string_view name, bool value) {
  key(name);
  text_ += value ? "true" : "false";
}

void KXJsonObjectWriter::raw(std::string_view name, std::string_view json) {
  key(name);
  text_ += json;
}

void KXJsonObjectWriter::number(std::string_view name, double value) {
  if (!std::isfinite(value)) {
    failed_ = true;
    return;
  }
  key(name);
  appendNumber(text_, value);
}

std::optional<std::string> KXJsonObjectWriter::finish() && {
  if (failed_) return std::nullopt;
  text_ += '}';
  return std::move(text_);
}

std::string kxJsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += item;
  }
  return out + ']';
}

std::string kxJsonStringArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) {
    if (out.size() > 1) out += ',';
    appendJsonString(out, text);
  }
  return out + ']';
}
