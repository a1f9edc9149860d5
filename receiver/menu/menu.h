#pragma once
// The status-bar menu's own texts, in the first of the user's languages when it is Chinese, Japanese or
// Korean, else in English.

#include <string>
#include <vector>

// "zh", "ja", "ko" or "en" for the first of the user's languages (LANGUAGE's first entry, else LC_ALL,
// LC_MESSAGES, LANG; the first that is set and not empty).
std::string kx_menu_language();
// The same from given values (null or empty: not set).
std::string kx_menu_language_from(const char* language, const char* lc_all, const char* lc_messages, const char* lang);
// The text for a menu language.
const char* kx_menu_text(const std::string& menu_language, const char* english, const char* chinese,
                         const char* japanese, const char* korean);

// One row of the menu.
struct kx_menu_item {
  enum kind_t { title, separator, allow_camera_mic, keep_awake, quit } kind;
  std::string text;
  bool enabled = true;
  bool checked = false;  // allow_camera_mic and keep_awake are checkable
  std::string shortcut;
};

// The rows in order, for the given language and choices.
std::vector<kx_menu_item> kx_menu_model(const std::string& menu_language, bool allow_camera_mic, bool keep_awake);
