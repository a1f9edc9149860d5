#include "receiver/wire/json_read.h"

#include <cstdio>
#include <string_view>

#include "receiver/log/log.h"
#include "receiver/wire/log_text.h"
#include "receiver/wire/utf8.h"

namespace {

// Brackets outside strings; a malformed text that passes is refused by the parser.
bool nesting_within_limit(const std::uint8_t* text, std::size_t len) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > KX_JSON_MAX_DEPTH) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace

bool kx_json_read_object(const std::uint8_t* payload, std::size_t len, nlohmann::json& out) {
  out = nullptr;
  if (payload == nullptr || len > KX_JSON_MAX_RECORD_BYTES) return false;
  if (!nesting_within_limit(payload, len)) return false;
  nlohmann::json parsed = nlohmann::json::parse(payload, payload + len, nullptr, false);
  if (!parsed.is_object()) return false;
  out = std::move(parsed);
  return true;
}

bool kx_json_read_record(std::uint8_t type, const std::uint8_t* payload, std::size_t len, nlohmann::json& out) {
  if (kx_json_read_object(payload, len, out)) return true;
  const std::string_view text(reinterpret_cast<const char*>(payload), payload != nullptr ? len : 0);
  kx_log_error(KX_LOG_MAIN, "dropped pkt type=0x%02x: the record is not a JSON object: %s", type,
               kx_log_text(text).c_str());
  return false;
}

bool kx_json_read_string(const nlohmann::json& object, const char* key, std::size_t max_bytes, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  const auto& text = it->get_ref<const std::string&>();
  out.assign(kx_utf8_cut(text, max_bytes));
  return true;
}

bool kx_json_read_int(const nlohmann::json& object, const char* key, std::int64_t& out) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_number_integer() && !it->is_number_unsigned()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    out = static_cast<std::int64_t>(it->get<std::uint64_t>());
    return true;
  }
  return false;
}

bool kx_json_read_bool(const nlohmann::json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool kx_json_read_real(const nlohmann::json& object, const char* key, double& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  out = it->get<double>();
  return true;
}

std::string kx_json_read_string_or(const nlohmann::json& object, const char* key, std::size_t max_bytes,
                                   std::string_view fallback) {
  std::string value;
  if (!kx_json_read_string(object, key, max_bytes, value)) value.assign(fallback);
  return value;
}

std::int64_t kx_json_read_int_or(const nlohmann::json& object, const char* key, std::int64_t fallback) {
  std::int64_t value = fallback;
  return kx_json_read_int(object, key, value) ? value : fallback;
}

bool kx_json_read_bool_or(const nlohmann::json& object, const char* key, bool fallback) {
  bool value = fallback;
  return kx_json_read_bool(object, key, value) ? value : fallback;
}

double kx_json_read_real_or(const nlohmann::json& object, const char* key, double fallback) {
  double value = fallback;
  return kx_json_read_real(object, key, value) ? value : fallback;
}
