// The receiver's JSON readers on any input, and its writer: whatever bytes it escapes must come back as a
// JSON string that parses, equal to the input when the input is valid UTF-8. The character cut of texts
// such as the clipboard's keeps within 4 bytes a character and never splits a sequence.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "receiver/wire/json_read.h"
#include "receiver/wire/json_write.h"
#include "receiver/wire/utf8.h"

namespace {

bool valid_utf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = kx_utf8_sequence_length(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

void read_fields(const std::uint8_t* data, std::size_t size) {
  nlohmann::json obj;
  if (!kx_json_parse_object(data, size, obj)) return;
  std::string text;
  std::int64_t number = 0;
  bool flag = false;
  double real = 0;
  for (const char* key : {"senderName", "uiLanguage", "reason", "text", "mode", "kind", "captureWidth", "level"}) {
    if (kx_json_read_string(obj, key, 127, text) && (text.size() > 127 || !valid_utf8(text))) std::abort();
    // A field reads as at most one of these types, except an integer that is a real too.
    if (kx_json_read_int(obj, key, number) && kx_json_read_bool(obj, key, flag)) std::abort();
    if (kx_json_read_bool(obj, key, flag) && kx_json_read_real(obj, key, real)) std::abort();
  }
}

void write_and_reparse(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  kx_json_writer w;
  kx_json_add_string(&w, "text", input);
  const nlohmann::json parsed = nlohmann::json::parse(kx_json_finish(&w), nullptr, false);
  if (!parsed.is_object() || !parsed["text"].is_string()) std::abort();
  if (valid_utf8(input) && parsed["text"].get<std::string>() != input) std::abort();
}

void cut_by_characters(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t max_chars = size % 64;
  const std::string_view cut = kx_utf8_cut_chars(input, max_chars);
  if (cut.size() > max_chars * 4 || cut != input.substr(0, cut.size())) std::abort();
  if (valid_utf8(input) && !valid_utf8(cut)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  read_fields(data, size);
  write_and_reparse(data, size);
  cut_by_characters(data, size);
  return 0;
}
