#pragma once
// The status menu's short labels in the service's language: the slider, the two toggles with their
// on/off words, and the connection-information item. Japanese and Korean come from the built-in tables.

#include <string>

#include "sender/texts/display_sender_language.h"

namespace KXStatusMenuLabels {

std::string brightness(KXDisplaySenderLanguage language);
std::string nightShift(KXDisplaySenderLanguage language);
std::string trueTone(KXDisplaySenderLanguage language);
std::string onWord(KXDisplaySenderLanguage language);
std::string offWord(KXDisplaySenderLanguage language);
std::string connectionInfo(KXDisplaySenderLanguage language);

}  // namespace KXStatusMenuLabels
