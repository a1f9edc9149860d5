#pragma once
// "settings.json" in the receiver's application-support folder: {"language": "auto" or a language code}.

#include <cstddef>
#include <string>

#include "receiver/context/app_state.h"

inline constexpr const char* KX_SETTINGS_FILE = "settings.json";

// True for "auto" and the seven language codes.
bool kx_settings_language_accepted(const char* value);
// auto -> it -> en -> de -> fr -> zh -> ja -> ko -> auto; any other value goes to auto.
const char* kx_settings_next_language(const char* current);

// Copies "settings.json" from the older product's folder when the current folder has none; a failed
// copy leaves nothing behind. 0 when nothing was needed or the copy succeeded, -1 otherwise.
int kx_settings_migrate(const std::string& folder, const std::string& old_folder);
// The stored language preference, or "auto" when the file is missing, unreadable or holds another value.
void kx_settings_read_language(const std::string& folder, char* out, std::size_t size);
// Rewrites the file with the preference (creating the folder). 0 or -1.
int kx_settings_write_language(const std::string& folder, const char* language);
