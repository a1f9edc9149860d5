#pragma once
// A linked session whose display facet runs on the in-memory display server, which starts with one
// 1920 × 1080 main display, and the loopback receiver it dials.

#include <optional>

#include "platform/dispatch/main_thread.h"
#include "platform/display/memory_display_server.h"
#include "sender/display/server_display_services.h"
#include "tests/sender/link/support/session_fixture.h"

namespace display_session_test {

class DisplaySessionFixture : public session_test::SessionFixture {
 protected:
  void SetUp() override {
    mainID_ = server_.addPhysicalDisplay("MAIN", {{0, 0}, {1920, 1080}}, true);
    makeDisplay_ = [this](KXDisplaySenderSession&) -> std::unique_ptr<KXSessionDisplayServices> {
      return std::make_unique<KXServerDisplayServices>(server_, memory_, [](double) {}, qv::dispatch::onMain);
    };
    makeLinkedSession(receiver_);
  }
  // The session's display facet uses the server below, which goes before the fixture's own members.
  void TearDown() override { session_.reset(); }

  std::optional<qv::display::DisplayInfo> virtualDisplay() {
    for (const qv::display::DisplayInfo& info : server_.displays()) {
      if (info.isVirtual) return info;
    }
    return std::nullopt;
  }

  qv::display::MemoryDisplayServer server_{{8192, 4096}};
  KXVirtualDisplayModeMemory memory_{server_, *defaults_, qv::dispatch::onMain};
  qv::display::DisplayID mainID_ = 0;
  session_test::LoopbackReceiver receiver_;
};

}  // namespace display_session_test
