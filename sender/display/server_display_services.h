#pragma once
// A session's display facet on a display server: its own virtual display, the server's displays and
// configuration transactions, and the server's reconfiguration reports handed to the main thread.

#include <functional>
#include <memory>

#include "platform/display/display_server.h"
#include "sender/display/desktop_configuration.h"
#include "sender/display/receiver_backed_virtual_display_session.h"
#include "sender/display/session_display_services.h"
#include "sender/display/virtual_display_mode_memory.h"

class KXServerDisplayServices final : public KXSessionDisplayServices {
 public:
  using RunMainLoop = std::function<void(double seconds)>;
  using ToMain = std::function<void(std::function<void()>)>;

  // The server and the memory must outlive the services.
  KXServerDisplayServices(qv::display::DisplayServer& server, KXVirtualDisplayModeMemory& memory,
                          RunMainLoop runMainLoop, ToMain toMain);
  ~KXServerDisplayServices() override;

  std::uint32_t virtualDisplayID() const override { return display_.displayID(); }
  std::string virtualDisplayName() const override { return display_.displayName(); }
  bool displayMirrorsAnother(std::uint32_t displayID) const override;
  std::vector<std::uint32_t> onlineDisplayIDs() const override;
  void destroyVirtualDisplay() override { display_.destroy(); }
  // The capture facet holds no activity of this facet's.
  void endCaptureActivity() override {}

  std::uint32_t mainDisplayID() const override;
  std::optional<qv::display::DisplayMode> displayMode(std::uint32_t displayID) const override;
  std::optional<qv::display::Rect> displayRootRect(std::uint32_t displayID) const override;
  bool createVirtualDisplay(const KXMonitorDisplayProfile& profile, double refreshRate,
                            std::optional<KXVirtualDisplayModeSize> modeOverride,
                            const KXVirtualDisplayIdentity& identity, const std::string& receiverKey) override;
  bool configureDesktopMirror(std::uint32_t displayID) override;
  KXExtendedDesktopResult configureExtendedDesktop(const KXExtendedDesktopRequest& request) override;
  bool extendedDesktopInPlace(const KXExtendedDesktopRequest& request) const override {
    return configuration_.extendedDesktopInPlace(request);
  }
  void setReconfigurationHandler(ReconfigurationHandler handler) override;
  qv::display::DisplayServer* displayServer() override { return &server_; }
  std::string virtualDisplayIdentityDescription() const override { return display_.identityDescription(); }


 private:
  qv::display::DisplayServer& server_;
  ReceiverBackedVirtualDisplaySession display_;
  KXDesktopConfiguration configuration_;
  ToMain toMain_;
  std::optional<qv::display::CallbackToken> callbackToken_;
  // The handler as the main thread sees it; reports queued before a change or the end find it cleared.
  std::shared_ptr<ReconfigurationHandler> handler_ = std::make_shared<ReconfigurationHandler>();
};
