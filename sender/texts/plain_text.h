#pragma once
// Trimming and case folding for identifiers, addresses and typed words: ASCII only, so that bytes of other
// UTF-8 characters pass unchanged. Texts shown to the user fold case with Unicode rules instead.

#include <string>
#include <string_view>

// `text` without spaces, tabs and line breaks at either end.
std::string_view kxTrimmedText(std::string_view text);
// `text` with A–Z lowered.
std::string kxAsciiLowercased(std::string_view text);
