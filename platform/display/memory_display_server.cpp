#include "platform/display/memory_display_server.h"

#include <algorithm>

#include "platform/display/reconfiguration_diff.h"

namespace qv::display {

MemoryDisplayServer::MemoryDisplayServer(Size maxRootSize) : max_(maxRootSize) {}

DisplayID MemoryDisplayServer::addPhysicalDisplay(const std::string& name, Rect rootRect, bool primary) {
  std::unique_lock lock(mutex_);
  const DisplayMode mode = fixedMode(rootRect.size);
  auto planned = entries_;
  if (primary) {
    for (auto& entry : planned) entry.primary = false;
  }
  const DisplayID id = nextID_++;
  planned.push_back({id, name, rootRect, mode, {mode}, primary, false, 0});
  return adopt(lock, std::move(planned)) == DisplayError::none ? id : 0;
}

void MemoryDisplayServer::disconnect() {
  std::lock_guard lock(mutex_);
  gone_ = true;
}

std::vector<DisplayInfo> MemoryDisplayServer::displays() {
  std::lock_guard lock(mutex_);
  if (gone_) return {};
  return describeDesktop(entries_);
}

std::vector<DisplayMode> MemoryDisplayServer::modes(DisplayID id) {
  std::lock_guard lock(mutex_);
  if (gone_) return {};
  for (const auto& entry : entries_) {
    if (entry.id == id) return entry.modes;
  }
  return {};
}

std::unique_ptr<VirtualDisplay> MemoryDisplayServer::createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) {
  std::lock_guard lock(mutex_);
  if (gone_ || descriptor.maxPixelsWide == 0 || descriptor.maxPixelsHigh == 0) return nullptr;
  const DisplayID id = nextID_++;
  virtuals_[id] = descriptor;
  return std::make_unique<VirtualDisplay>(*this, id);
}

Size MemoryDisplayServer::rootSize() {
  std::lock_guard lock(mutex_);
  return gone_ ? Size{} : root_;
}

Size MemoryDisplayServer::maxRootSize() {
  std::lock_guard lock(mutex_);
  return gone_ ? Size{} : max_;
}

DisplayError MemoryDisplayServer::apply(const ConfigurationChanges& changes) {
  std::unique_lock lock(mutex_);
  if (gone_) return DisplayError::serverUnavailable;
  auto planned = entries_;
  if (const auto error = planChanges(planned, changes); error != DisplayError::none) return error;
  return adopt(lock, std::move(planned));
}

DisplayError MemoryDisplayServer::applyVirtualSettings(DisplayID id, const VirtualDisplaySettings& settings) {
  std::unique_lock lock(mutex_);
  if (gone_) return DisplayError::serverUnavailable;
  const auto descriptor = virtuals_.find(id);
  if (descriptor == virtuals_.end()) return DisplayError::unknownDisplay;
  const auto modes = virtualModes(settings, descriptor->second);
  if (modes.empty()) return DisplayError::invalidArgument;
  auto planned = entries_;
  auto entry = std::find_if(planned.begin(), planned.end(), [id](const DisplayEntry& e) { return e.id == id; });
  if (entry == planned.end()) {
    planned.push_back({id, descriptor->second.name, {rightOfDesktop(planned), {}}, {}, {}, false, true, 0});
    entry = planned.end() - 1;
  }
  entry->modes = modes;
  entry->mode = modes.front();
  entry->rootRect.size = {modes.front().pixelWidth, modes.front().pixelHeight};
  return adopt(lock, std::move(planned));
}

void MemoryDisplayServer::destroyVirtual(DisplayID id) {
  std::unique_lock lock(mutex_);
  virtuals_.erase(id);
  auto planned = entries_;
  std::erase_if(planned, [id](const DisplayEntry& entry) { return entry.id == id; });
  // Whatever mirrored the removed display leaves its mirror set.
  for (auto& entry : planned) {
    if (entry.mirrorOf == id) entry.mirrorOf = 0;
  }
  if (!gone_) adopt(lock, std::move(planned));
}

DisplayError MemoryDisplayServer::adopt(std::unique_lock<std::mutex>& lock, std::vector<DisplayEntry> planned) {
  Size root;
  if (const auto error = fitRoot(planned, {}, max_, &root); error != DisplayError::none) return error;
  const auto before = describeDesktop(entries_);
  entries_ = std::move(planned);
  root_ = root;
  const auto reports = diffDesktops(before, describeDesktop(entries_));
  lock.unlock();
  notify(reports);
  return DisplayError::none;
}

}  // namespace qv::display
