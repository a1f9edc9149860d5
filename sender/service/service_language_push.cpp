// Tells receivers the interface language. Only over a session's own secure channel: a plain 0x13 on a
// connection of its own would be refused by the receiver, and receivers without a session learn the
// language from the next session hello.
#include "sender/link/wire/control_messages.h"
#include "sender/service/display_sender_service.h"

void KXDisplaySenderService::pushLanguageToConnectedSessions() {
  const auto packet = makeControlPacket(KXMonitorUILanguageUpdate{std::string(language().code())});
  if (!packet) return;
  for (KXDisplaySenderSession* session : sessions_.sessions)
    if (session->isConnected()) session->send(*packet);
}
