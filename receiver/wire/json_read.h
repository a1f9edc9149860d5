#pragma once
// Reading the sender's JSON records: the payload is parsed whole with nlohmann/json and each field is
// read with a strict type check; a missing field or one of another type reads as absent.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Peer records above this size are refused before parsing; nesting deeper than this is refused too.
inline constexpr std::size_t KX_JSON_MAX_RECORD_BYTES = 65536;
inline constexpr int KX_JSON_MAX_DEPTH = 16;

// Parses a payload that must hold one JSON object within the size and depth limits; false (and `out`
// left null) otherwise.
[[nodiscard]] bool kx_json_read_object(const std::uint8_t* payload, std::size_t len, nlohmann::json& out);
// The same for the record of packet `type`: one that does not parse is dropped with one log line naming the
// type and showing the payload escaped and cut.
[[nodiscard]] bool kx_json_read_record(std::uint8_t type, const std::uint8_t* payload, std::size_t len,
                                       nlohmann::json& out);

// A string member, cut to at most `max_bytes` bytes on a character boundary.
[[nodiscard]] bool kx_json_read_string(const nlohmann::json& object, const char* key, std::size_t max_bytes,
                                      std::string& out);
[[nodiscard]] bool kx_json_read_int(const nlohmann::json& object, const char* key, std::int64_t& out);
[[nodiscard]] bool kx_json_read_bool(const nlohmann::json& object, const char* key, bool& out);
// An integer or a real.
[[nodiscard]] bool kx_json_read_real(const nlohmann::json& object, const char* key, double& out);

// The same reads with a value for a field that is absent or of another type. `object` may be the null left by
// a payload that did not parse: then every field is absent.
std::string kx_json_read_string_or(const nlohmann::json& object, const char* key, std::size_t max_bytes,
                                   std::string_view fallback);
std::int64_t kx_json_read_int_or(const nlohmann::json& object, const char* key, std::int64_t fallback);
[[nodiscard]] bool kx_json_read_bool_or(const nlohmann::json& object, const char* key, bool fallback);
double kx_json_read_real_or(const nlohmann::json& object, const char* key, double fallback);
