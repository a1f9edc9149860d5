#pragma once
// Writes one compact JSON object, members in the order they are given: no spaces or line breaks, every "/"
// written as "\/", control characters escaped, and no output at all once a number is not finite.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KXJsonObjectWriter {
 public:
  KXJsonObjectWriter();

  void string(std::string_view name, std::string_view value);
  void integer(std::string_view name, std::int64_t value);
  void unsignedInteger(std::string_view name, std::uint64_t value);
  void boolean(std::string_view name, bool value);
  // A value that is not finite fails the whole object.
  void number(std::string_view name, double value);
  // A member whose value is JSON text already (a nested object or array), written as given.
  void raw(std::string_view name, std::string_view json);

  // The object's text; none when a number was not finite.
  std::optional<std::string> finish() &&;

 private:
  void key(std::string_view name);

  std::string text_;
  bool empty_ = true;
  bool failed_ = false;
};

// One compact JSON array of `items`, each JSON text already (objects, numbers, quoted strings), in order.
std::string kxJsonArray(const std::vector<std::string>& items);
// One compact JSON array of `texts`, each written as a JSON string.
std::string kxJsonStringArray(const std::vector<std::string>& texts);

// Appends `text` as a quoted JSON string. Bytes that are not valid UTF-8 are written as U+FFFD, so the
// output is always valid JSON.
void appendJsonString(std::string& out, std::string_view text);
