#include "sender/display/server_display_services.h"

KXServerDisplayServices::KXServerDisplayServices(qv::display::DisplayServer& server,
                                                 KXVirtualDisplayModeMemory& memory, RunMainLoop runMainLoop,
                                                 ToMain toMain)
    : server_(server),
      display_(server, memory, runMainLoop),
      configuration_(server, runMainLoop),
      toMain_(std::move(toMain)) {}

KXServerDisplayServices::~KXServerDisplayServices() {
  if (callbackToken_) server_.removeReconfigurationCallback(*callbackToken_);
  *handler_ = nullptr;
}

bool KXServerDisplayServices::displayMirrorsAnother(std::uint32_t displayID) const {
  return server_.isInMirrorSet(displayID);
}

std::vector<std::uint32_t> KXServerDisplayServices::onlineDisplayIDs() const { return server_.onlineDisplayIDs(); }

std::uint32_t KXServerDisplayServices::mainDisplayID() const { return server_.mainDisplayID(); }

std::optional<qv::display::DisplayMode> KXServerDisplayServices::displayMode(std::uint32_t displayID) const {
  if (const auto display = server_.display(displayID)) return display->mode;
  return std::nullopt;
}

std::optional<qv::display::Rect> KXServerDisplayServices::displayRootRect(std::uint32_t displayID) const {
  if (const auto display = server_.display(displayID)) return display->rootRect;
  return std::nullopt;
}

bool KXServerDisplayServices::createVirtualDisplay(const KXMonitorDisplayProfile& profile, double refreshRate,
                                                   std::optional<KXVirtualDisplayModeSize> modeOverride,
                                                   const KXVirtualDisplayIdentity& identity,
                                                   const std::string& receiverKey) {
  return display_.create(profile, refreshRate, modeOverride, identity, receiverKey);
}

bool KXServerDisplayServices::configureDesktopMirror(std::uint32_t displayID) {
  return configuration_.configureDesktopMirror(displayID);
}

KXExtendedDesktopResult KXServerDisplayServices::configureExtendedDesktop(const KXExtendedDesktopRequest& request) {
  return configuration_.configureExtendedDesktop(request);
}

void KXServerDisplayServices::setReconfigurationHandler(ReconfigurationHandler handler) {
  *handler_ = std::move(handler);
  if (callbackToken_) return;
  // The server may report on its own thread; the handler is only read on the main thread.
  callbackToken_ = server_.addReconfigurationCallback(
      [toMain = toMain_, handler = handler_](qv::display::DisplayID id, qv::display::ChangeFlags flags) {
        toMain([handler, id, flags] {
          if (*handler) (*handler)(id, flags);
        });
      });
}
