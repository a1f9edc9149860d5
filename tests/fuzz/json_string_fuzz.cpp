// Any bytes written as a JSON string give valid JSON; what it reads back as writes again identically, and
// ASCII input reads back unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sender/link/wire/json_writer.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string written;
  appendJsonString(written, input);
  const nlohmann::json parsed = nlohmann::json::parse(written, nullptr, /*allow_exceptions=*/false);
  require(parsed.is_string());
  const std::string& text = parsed.get_ref<const std::string&>();
  std::string rewritten;
  appendJsonString(rewritten, text);
  require(rewritten == written);
  if (std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    require(text == input);
  }
  return 0;
}
