#include "sender/display/virtual_display_mode_memory.h"

#include <nlohmann/json.hpp>

KXVirtualDisplayModeMemory::KXVirtualDisplayModeMemory(qv::display::DisplayServer& server,
                                                       qv::defaults::Domain& defaults,
                                                       std::function<void(std::function<void()>)> toMain)
    : server_(server), defaults_(defaults), toMain_(std::move(toMain)) {}

KXVirtualDisplayModeMemory::~KXVirtualDisplayModeMemory() {
  *alive_ = false;
  if (callbackToken_) server_.removeReconfigurationCallback(*callbackToken_);
}

std::optional<KXVirtualDisplayModeMemory::Choice> KXVirtualDisplayModeMemory::load(const std::string& key) const {
  const std::optional<qv::defaults::Bytes> data = defaults_.data(kDefaultsPrefix + key);
  if (!data) return std::nullopt;
  const nlohmann::json json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    return Choice{json.at("pointWidth").get<int>(), json.at("pointHeight").get<int>(),
                  json.at("pixelWidth").get<int>(), json.at("pixelHeight").get<int>(),
                  json.at("refreshRate").get<double>()};
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void KXVirtualDisplayModeMemory::track(std::uint32_t displayID, const std::string& key) {
  if (!callbackToken_) {
    callbackToken_ = server_.addReconfigurationCallback(
        [toMain = toMain_, alive = alive_, this](qv::display::DisplayID id, qv::display::ChangeFlags flags) {
          toMain([alive, this, id, flags] {
            if (*alive) handleReconfiguration(id, flags);
          });
        });
  }
  tracked_[displayID] = key;
}

void KXVirtualDisplayModeMemory::untrack(std::uint32_t displayID) { tracked_.erase(displayID); }

void KXVirtualDisplayModeMemory::handleReconfiguration(std::uint32_t displayID, qv::display::ChangeFlags flags) {
  if ((flags & qv::display::kChangeSetMode) == 0) return;
  const auto entry = tracked_.find(displayID);
  if (entry == tracked_.end()) return;
  const std::optional<qv::display::DisplayInfo> display = server_.display(displayID);
  if (!display) return;
  const qv::display::DisplayMode& mode = display->mode;
  const nlohmann::json json = {{"pointWidth", mode.pointWidth},   {"pointHeight", mode.pointHeight},
                               {"pixelWidth", mode.pixelWidth},   {"pixelHeight", mode.pixelHeight},
                               {"refreshRate", mode.refreshRate}};
  const std::string text = json.dump();
  defaults_.set(kDefaultsPrefix + entry->second, qv::defaults::Bytes(text.begin(), text.end()));
}
