#pragma once
// How a defaults Value is written in a domain file. JSON Booleans, integers, reals, strings and arrays map
// to themselves; data is {"$data": "<base64>"}; a dictionary is a JSON object, wrapped as {"$dict": {...}}
// when its only key begins with "$", so that it cannot be mistaken for a data value.

#include <nlohmann/json.hpp>

#include "platform/defaults/defaults.h"

namespace qv::defaults {

inline constexpr const char* kDataMember = "$data";
inline constexpr const char* kDictionaryMember = "$dict";

// Throws std::invalid_argument for a value JSON cannot hold (a real that is not finite).
nlohmann::json toJson(const Value& value);
// Throws std::invalid_argument for JSON that no Value writes (null, a malformed marker object).
Value fromJson(const nlohmann::json& json);

}  // namespace qv::defaults
