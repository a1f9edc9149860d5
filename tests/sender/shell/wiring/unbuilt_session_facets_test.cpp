#include "sender/shell/wiring/unbuilt_session_facets.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/log/log.h"

namespace {

std::vector<std::string> facetLines() {
  std::vector<std::string> lines;
  qv::log::Query query;
  query.subsystem = "com.quorvastine.sender";
  for (const qv::log::Entry& entry : qv::log::recent(query)) {
    if (entry.category == "facets") lines.push_back(entry.message);
  }
  return lines;
}

// A peer that streams camera frames, microphone blocks and input events at a process without those
// subsystems gets one log line per kind, and nothing is kept or reported done.
TEST(UnbuiltSessionFacets, DropPeerInputWithOneLinePerKind) {
  qv::log::clearRing();
  auto camera = kxUnbuiltCameraRelay();
  auto audio = kxUnbuiltAudioRelay();
  auto input = kxUnbuiltInputRelay();
  const std::array<std::uint8_t, 4> payload{1, 2, 3, 4};
  for (int i = 0; i < 100; ++i) {
    camera->handleFrame(payload);
    audio->pushMicPCM(payload);
    input->applyIncomingInputEvent(KXMonitorInputEvent{}, payload);
  }
  EXPECT_EQ(facetLines(), (std::vector<std::string>{"camera frames: not built yet, dropped",
                                                    "microphone audio: not built yet, dropped",
                                                    "input event: not built yet, dropped"}));

  const std::array<KXLocalKeyEvent, 1> keys{KXLocalKeyEvent{1, true, false}};
  EXPECT_FALSE(input->postLocalKeyEvents(keys));
  EXPECT_FALSE(audio->setVirtualDeviceConnected(true));
}

}  // namespace
