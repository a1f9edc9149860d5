#pragma once
// Japanese and Korean for the texts written in code, keyed by their exact English text, and the interface
// language of call sites that are not handed one.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "sender/texts/display_sender_language.h"

class KZUIText {
 public:
  using Table = std::unordered_map<std::string, std::string>;
  // (English text, translation); both tables hold the same English texts in the same order.
  using Pair = std::pair<std::string_view, std::string_view>;

  KZUIText() = delete;

  // Built once, on first use, from the pairs below; read-only afterwards and safe to read from any thread.
  static const Table& japanese();
  static const Table& korean();
  static std::span<const Pair> japanesePairs();
  static std::span<const Pair> koreanPairs();

  // The Japanese or Korean text for `english`; the English text unchanged for every other language and for
  // a text the table does not hold.
  static std::string translate(const std::string& english, KXDisplaySenderLanguage language);

  // The two-language convention: the Chinese literal under Chinese, else `translate(english, language)`.
  static std::string pick(KXDisplaySenderLanguage language, const std::string& english,
                          const std::string& chinese);

  // Fills the "%@" placeholders of an already translated text with `arguments`, in order. Inserted text is
  // not scanned again; placeholders beyond the arguments stay as they are, surplus arguments are ignored.
  static std::string format(std::string_view text, std::initializer_list<std::string_view> arguments);

  // The interface language of call sites that have none at hand; english until first set. Any thread.
  static KXDisplaySenderLanguage current();
  static void setCurrent(KXDisplaySenderLanguage language);
};
