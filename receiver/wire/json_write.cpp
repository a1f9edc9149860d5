#include "receiver/wire/json_write.h"

#include <cstdio>

#include "receiver/wire/utf8.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

void begin_member(kx_json_writer* w, std::string_view key) {
  if (w->has_member) w->text.push_back(',');
  w->has_member = true;
  w->text.push_back('"');
  kx_json_write_escaped(w->text, key);
  w->text += "\":";
}

}  // namespace

void kx_json_write_escaped(std::string& out, std::string_view value) {
  while (!value.empty()) {
    const auto c = static_cast<unsigned char>(value[0]);
    if (c >= 0x80) {
      const std::size_t n = kx_utf8_sequence_length(value);
      if (n == 0) {
        out += kReplacement;
        value.remove_prefix(1);
      } else {
        out.append(value.data(), n);
        value.remove_prefix(n);
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[7];
          std::snprintf(esc, sizeof esc, "\\u%04X", c);
          out += esc;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    value.remove_prefix(1);
  }
}

void kx_json_write_string(kx_json_writer* w, std::string_view key, std::string_view value) {
  begin_member(w, key);
  w->text.push_back('"');
  kx_json_write_escaped(w->text, value);
  w->text.push_back('"');
}

void kx_json_write_int(kx_json_writer* w, std::string_view key, std::int64_t value) {
  begin_member(w, key);
  w->text += std::to_string(value);
}

void kx_json_write_bool(kx_json_writer* w, std::string_view key, bool value) {
  begin_member(w, key);
  w->text += value ? "true" : "false";
}

const std::string& kx_json_write_finish(kx_json_writer* w) {
  w->text.push_back('}');
  return w->text;
}
