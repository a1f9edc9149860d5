#include "platform/defaults/value_json.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/defaults/base64.h"

namespace qv::defaults {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bool needsWrapper(const Dictionary& dictionary) {
  return dictionary.size() == 1 && dictionary.begin()->first.starts_with('$');
}

nlohmann::json dictionaryMembers(const Dictionary& dictionary) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, member] : dictionary) out[key] = toJson(member);
  return out;
}

Dictionary dictionaryFrom(const nlohmann::json& object) {
  Dictionary out;
  for (const auto& [key, member] : object.items()) out.emplace(key, fromJson(member));
  return out;
}

Value markerFrom(const std::string& key, const nlohmann::json& member) {
  if (key == kDataMember && member.is_string()) {
    if (auto bytes = base64Decode(member.get_ref<const std::string&>())) return Value(std::move(*bytes));
    throw std::invalid_argument("malformed base64 in a data value");
  }
  if (key == kDictionaryMember && member.is_object()) return Value(dictionaryFrom(member));
  throw std::invalid_argument("unknown marker object \"" + key + "\"");
}

Value integerFrom(const nlohmann::json& json) {
  if (json.is_number_unsigned() &&
      json.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return Value(json.get<double>());
  }
  return Value(json.get<std::int64_t>());
}

}  // namespace

nlohmann::json toJson(const Value& value) {
  return std::visit(
      Overloaded{
          [](bool b) { return nlohmann::json(b); },
          [](std::int64_t i) { return nlohmann::json(i); },
          [](double d) {
            if (!std::isfinite(d)) throw std::invalid_argument("a real that is not finite cannot be stored");
            return nlohmann::json(d);
          },
          [](const std::string& s) { return nlohmann::json(s); },
          [](const Bytes& b) { return nlohmann::json{{kDataMember, base64Encode(b)}}; },
          [](const Array& a) {
            nlohmann::json out = nlohmann::json::array();
            for (const Value& element : a) out.push_back(toJson(element));
            return out;
          },
          [](const Dictionary& d) {
            if (needsWrapper(d)) return nlohmann::json{{kDictionaryMember, dictionaryMembers(d)}};
            return dictionaryMembers(d);
          },
      },
      value.storage);
}

Value fromJson(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::boolean: return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return integerFrom(json);
    case nlohmann::json::value_t::number_float: return Value(json.get<double>());
    case nlohmann::json::value_t::string: return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array out;
      out.reserve(json.size());
      for (const auto& element : json) out.push_back(fromJson(element));
      return Value(std::move(out));
    }
    case nlohmann::json::value_t::object:
      if (json.size() == 1 && json.begin().key().starts_with('$')) return markerFrom(json.begin().key(), json.begin().value());
      return Value(dictionaryFrom(json));
    default: throw std::invalid_argument(std::string("a JSON ") + json.type_name() + " is no stored value");
  }
}

}  // namespace qv::defaults
