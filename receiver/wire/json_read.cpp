#include "receiver/wire/json_read.h"

#include "receiver/wire/utf8.h"

bool kx_json_parse_object(const std::uint8_t* payload, std::size_t len, nlohmann::json& out) {
  out = nullptr;
  if (payload == nullptr) return false;
  nlohmann::json parsed = nlohmann::json::parse(payload, payload + len, nullptr, false);
  if (!parsed.is_object()) return false;
  out = std::move(parsed);
  return true;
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
