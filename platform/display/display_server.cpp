#include "platform/display/display_server.h"

#include <algorithm>

namespace qv::display {

std::string_view errorText(DisplayError error) {
  switch (error) {
    case DisplayError::none: return "success";
    case DisplayError::unknownDisplay: return "unknown display";
    case DisplayError::invalidArgument: return "invalid argument";
    case DisplayError::unsupported: return "not supported for this display";
    case DisplayError::exceedsMaximumRoot: return "the desktop would exceed the maximum screen size";
    case DisplayError::serverUnavailable: return "display server unavailable";
  }
  return "unknown error";
}

DisplayConfiguration::DisplayConfiguration(DisplayServer& server, std::vector<DisplayID> known)
    : server_(&server), known_(std::move(known)) {}

bool DisplayConfiguration::knows(DisplayID display) const {
  return std::find(known_.begin(), known_.end(), display) != known_.end();
}

DisplayError DisplayConfiguration::configureOrigin(DisplayID display, Point origin) {
  if (done_) return DisplayError::invalidArgument;
  if (!knows(display)) return DisplayError::unknownDisplay;
  changes_.origins[display] = origin;
  return DisplayError::none;
}

DisplayError DisplayConfiguration::configureMirror(DisplayID display, DisplayID master) {
  if (done_) return DisplayError::invalidArgument;
  if (!knows(display) || (master != 0 && !knows(master))) return DisplayError::unknownDisplay;
  if (master == display) return DisplayError::invalidArgument;
  changes_.mirrors[display] = master;
  return DisplayError::none;
}

DisplayError DisplayConfiguration::configureMode(DisplayID display, const DisplayMode& mode) {
  if (done_) return DisplayError::invalidArgument;
  if (!knows(display)) return DisplayError::unknownDisplay;
  changes_.modes[display] = mode;
  return DisplayError::none;
}

DisplayError DisplayConfiguration::commit() {
  if (done_) return DisplayError::invalidArgument;
  done_ = true;
  return server_->apply(changes_);
}

void DisplayConfiguration::cancel() {
  done_ = true;
  changes_ = {};
}

VirtualDisplay::~VirtualDisplay() { server_->destroyVirtual(id_); }

DisplayError VirtualDisplay::applySettings(const VirtualDisplaySettings& settings) {
  return server_->applyVirtualSettings(id_, settings);
}

std::optional<DisplayInfo> DisplayServer::display(DisplayID id) {
  for (auto& info : displays()) {
    if (info.id == id) return info;
  }
  return std::nullopt;
}

DisplayID DisplayServer::mainDisplayID() {
  for (const auto& info : displays()) {
    if (info.isMain) return info.id;
  }
  return 0;
}

std::vector<DisplayID> DisplayServer::onlineDisplayIDs() {
  std::vector<DisplayID> ids;
  for (const auto& info : displays()) ids.push_back(info.id);
  return ids;
}

bool DisplayServer::isInMirrorSet(DisplayID id) {
  const auto all = displays();
  return std::any_of(all.begin(), all.end(), [id](const DisplayInfo& info) {
    return (info.id == id && info.mirrorOf != 0) || info.mirrorOf == id;
  });
}

DisplayError DisplayServer::setMode(DisplayID id, const DisplayMode& mode) {
  ConfigurationChanges changes;
  changes.modes[id] = mode;
  return apply(changes);
}

DisplayConfiguration DisplayServer::beginConfiguration() { return DisplayConfiguration(*this, onlineDisplayIDs()); }

CallbackToken DisplayServer::addReconfigurationCallback(ReconfigurationCallback callback) {
  std::lock_guard lock(callbacksMutex_);
  const CallbackToken token = nextToken_++;
  callbacks_.emplace(token, std::move(callback));
  return token;
}

void DisplayServer::removeReconfigurationCallback(CallbackToken token) {
  std::lock_guard lock(callbacksMutex_);
  callbacks_.erase(token);
}

void DisplayServer::notify(const std::vector<std::pair<DisplayID, ChangeFlags>>& changes) {
  std::lock_guard lock(callbacksMutex_);
  const auto snapshot = callbacks_;
  for (const auto& [id, flags] : changes) {
    for (const auto& [token, callback] : snapshot) {
      if (callbacks_.count(token)) callback(id, flags);
    }
  }
}

}  // namespace qv::display
