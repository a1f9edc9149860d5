#pragma once
// Small text helpers shared by the session's sources.

#include <cctype>
#include <string>
#include <string_view>

// `text` without white space and line breaks at either end.
inline std::string_view trimmedText(std::string_view text) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}
