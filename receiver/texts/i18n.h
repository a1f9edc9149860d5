#pragma once
// The receiver's language tables: the active language's table with English as its fallback, lookups,
// named placeholders, and the language chosen by the user, pushed by the sender or given by the
// environment. Main thread only.

#include <cstddef>
#include <string>
#include <unordered_map>

using kx_i18n_table = std::unordered_map<std::string, std::string>;

// A named value for a "%{name}" placeholder.
struct kx_i18n_pair {
  const char* name;
  const char* value;
};

// Room for a language code: at most 7 characters and the terminating NUL.
inline constexpr std::size_t KX_I18N_CODE_SIZE = 8;

// Loads the tables once. 0, or -1 when no table could be loaded at all (the next lookup tries again).
int kx_i18n_init();
// The key's text, from the active table, else the English one, else "[[key]]"; "" for no key. The text
// stays valid until the language changes or, for a missing key, until the next miss.
const char* kx_i18n_get(const char* key);
// The key's text with every "%{name}" that has a pair replaced by the pair's value; others stay as written.
// At most size - 1 bytes, cut on a character boundary, always terminated.
void kx_i18n_format(char* out, std::size_t size, const char* key, const kx_i18n_pair* pairs, std::size_t count);
// A code other than "auto" and "" becomes the runtime language; "auto" or "" clears it. A change unloads
// the tables, so that the next lookup loads the new language.
void kx_i18n_set_runtime_language(const char* code);
// The language of the active table ("en" when that table is empty), after loading when needed.
const char* kx_i18n_current_language();
// Lower case up to the first '-', '.' or '_', at most 7 characters; "en" for no text or an empty result.
void kx_i18n_normalize_language(const char* text, char out[KX_I18N_CODE_SIZE]);
// The language to load: the runtime language when set, else KX_LANG when set, else LANG when set, else "en".
void kx_i18n_choose_language(const char* runtime, const char* kx_lang, const char* lang,
                             char out[KX_I18N_CODE_SIZE]);
// True for the seven codes that have tables: it, en, de, fr, zh, ja, ko.
bool kx_i18n_is_language_code(const char* code);
// Frees both tables; the next lookup loads them again.
void kx_i18n_reset_loaded_state();
// Reads FOLDER/CODE.json, one flat object of strings, into *out. 0, or -1 (with *out empty) when the code is
// not one of the seven or the file is missing or malformed.
int kx_i18n_try_load(const char* folder, const char* code, kx_i18n_table* out);
// Copies the key's text, at most size - 1 bytes, cut on a character boundary, always terminated.
void kx_i18n_copy(char* out, std::size_t size, const char* key);
// The folders the tables come from, tried in order: the installed one (nullptr: share/quorvastine/Languages
// beside the program's bin folder) and the source tree's (nullptr: the build's; "" for none). Unloads.
void kx_i18n_use_folders(const char* installed, const char* development);
