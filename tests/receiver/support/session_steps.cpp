#include "session_steps.h"

#include "receiver/secure/sec_store.h"

namespace qvtest {

bool trusted_handshake(ReceiverHarness& r, SenderPeer& sender) {
  return kx_sec_store_trust_peer(&r.ctx().sec.store, sender.public_key()) == 0 && r.handshake(sender, false);
}

bool start_session(ReceiverHarness& r, SenderPeer& sender) {
  if (!trusted_handshake(r, sender)) return false;
  const auto profile = r.next_app_frame(sender);
  if (!profile || profile->type != 0x11) return false;
  r.send(sender.seal(0x10, std::string(R"({"senderName":"Mac"})")));
  return r.pump_until([&] { return r.ctx().session.hello_received; });
}

std::vector<std::string> app_texts(ReceiverHarness& r, SenderPeer& sender, std::uint8_t type, std::size_t expected) {
  std::vector<std::string> out;
  auto collect = [&] {
    for (const Frame& f : r.drain_frames()) {
      std::uint8_t inner = 0;
      Bytes payload;
      if (f.type == 0x05 && sender.open(f.payload, &inner, &payload) && inner == type)
        out.emplace_back(payload.begin(), payload.end());
    }
    return out.size() >= expected;
  };
  r.pump_until(collect);
  for (int i = 0; i < 10; ++i) {
    r.pump_for(1);
    collect();
  }
  return out;
}

}  // namespace qvtest
