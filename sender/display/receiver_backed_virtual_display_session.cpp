#include "sender/display/receiver_backed_virtual_display_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/log/log.h"
#include "sender/display/virtual_display_mode_ladder.h"

namespace {

constexpr double kSettleSliceSeconds = 0.05;
constexpr int kSettleSlices = 40;  // 2.0 s of main-loop time
constexpr double kRefreshTolerance = 0.5;

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

KXVirtualDisplayModeSize backing(const KXVirtualDisplayModeSize& mode) {
  return mode.isHiDPI ? KXVirtualDisplayModeSize{mode.width * 2, mode.height * 2, true} : mode;
}

bool inRange(std::int64_t value) { return value >= 1 && value <= ReceiverBackedVirtualDisplaySession::kMaximumDimension; }

}  // namespace

ReceiverBackedVirtualDisplaySession::ReceiverBackedVirtualDisplaySession(qv::display::DisplayServer& server,
                                                                         KXVirtualDisplayModeMemory& memory,
                                                                         RunMainLoop runMainLoop)
    : server_(server), memory_(memory), runMainLoop_(std::move(runMainLoop)) {}

ReceiverBackedVirtualDisplaySession::~ReceiverBackedVirtualDisplaySession() { destroy(); }

std::optional<std::string> ReceiverBackedVirtualDisplaySession::refusalReason(const KXMonitorDisplayProfile& profile) {
  if (!inRange(profile.panelWidth) || !inRange(profile.panelHeight) || !inRange(profile.modeWidth) ||
      !inRange(profile.modeHeight)) {
    return "panel " + std::to_string(profile.panelWidth) + "x" + std::to_string(profile.panelHeight) + ", mode " +
           std::to_string(profile.modeWidth) + "x" + std::to_string(profile.modeHeight) + " outside 1…" +
           std::to_string(kMaximumDimension);
  }
  return std::nullopt;
}

bool ReceiverBackedVirtualDisplaySession::create(const KXMonitorDisplayProfile& profile,
                                                 std::optional<double> refreshRate,
                                                 std::optional<KXVirtualDisplayModeSize> modeOverride,
                                                 const KXVirtualDisplayIdentity& identity,
                                                 const std::string& receiverKey) {
  destroy();
  if (refusalReason(profile)) return false;
  const double rate = refreshRate.value_or(profile.refreshRate);
  const int panelWidth = static_cast<int>(profile.panelWidth);
  const int panelHeight = static_cast<int>(profile.panelHeight);
  const KXVirtualDisplayModeSize profileMode{static_cast<int>(profile.modeWidth), static_cast<int>(profile.modeHeight),
                                             profile.hiDPI};
  KXVirtualDisplayModeSize target = modeOverride.value_or(profileMode);
  const KXVirtualDisplayModeSize targetBacking = backing(target);
  if (targetBacking.width > panelWidth || targetBacking.height > panelHeight) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "Quorvastine: mode override %dx%d needs a %dx%d backing store, exceeds panel %dx%d; falling back "
                  "to receiver profile",
                  target.width, target.height, targetBacking.width, targetBacking.height, panelWidth, panelHeight);
    qv::log::console(line);
    target = profileMode;
  }

  qv::display::VirtualDisplayDescriptor descriptor;
  descriptor.name = identity.name + " - " + profile.receiverName;
  // The profile's own mode is kept even when its backing is larger than the panel.
  const KXVirtualDisplayModeSize targetPixels = backing(target);
  descriptor.maxPixelsWide = static_cast<std::uint32_t>(std::max(panelWidth, targetPixels.width));
  descriptor.maxPixelsHigh = static_cast<std::uint32_t>(std::max(panelHeight, targetPixels.height));
  std::unique_ptr<qv::display::VirtualDisplay> display = server_.createVirtualDisplay(descriptor);
  if (!display) return false;

  qv::display::VirtualDisplaySettings settings;
  settings.hiDPI = target.isHiDPI;
  for (const KXVirtualDisplayModeSize& size : KXVirtualDisplayModeLadder::modes(target, panelWidth, panelHeight)) {
    settings.modes.push_back({size.width, size.height, rate});
  }
  if (display->applySettings(settings) != qv::display::DisplayError::none) return false;
  if (display->displayID() == 0) return false;

  const std::string memoryKey =
      std::to_string(identity.productID) + "-" + std::to_string(identity.serialNumber) + "-" + receiverKey;
  std::optional<KXVirtualDisplayModeMemory::Choice> choice;
  if (!modeOverride) choice = memory_.load(memoryKey);

  virtualDisplay_ = std::move(display);
  displayID_ = virtualDisplay_->displayID();
  settleMode(target, rate, choice);
  displayName_ = profile.receiverName;
  identityDescription_ = "vendor=0x" + hex(kVirtualDisplayVendorID) + " product=0x" + hex(identity.productID) +
                         " serial=0x" + hex(identity.serialNumber);
  memory_.track(displayID_, memoryKey);
  return true;
}

void ReceiverBackedVirtualDisplaySession::settleMode(const KXVirtualDisplayModeSize& target, double refreshRate,
                                                     const std::optional<KXVirtualDisplayModeMemory::Choice>& choice) {
  for (int slice = 0; slice < kSettleSlices; ++slice) {
    std::optional<qv::display::DisplayMode> mode;
    if (choice) mode = savedMode(displayID_, *choice);
    if (!mode) mode = preferredMode(displayID_, target, refreshRate, target.isHiDPI);
    if (mode && server_.setMode(displayID_, *mode) == qv::display::DisplayError::none) return;
    runMainLoop_(kSettleSliceSeconds);
  }
}

void ReceiverBackedVirtualDisplaySession::destroy() {
  if (displayID_ != 0) memory_.untrack(displayID_);
  virtualDisplay_.reset();
  displayID_ = 0;
  displayName_.clear();
  identityDescription_.clear();
}

std::optional<qv::display::DisplayMode> ReceiverBackedVirtualDisplaySession::savedMode(
    std::uint32_t displayID, const KXVirtualDisplayModeMemory::Choice& choice) const {
  std::optional<qv::display::DisplayMode> first;
  for (const qv::display::DisplayMode& mode : server_.modes(displayID)) {
    if (mode.pointWidth != choice.pointWidth || mode.pointHeight != choice.pointHeight ||
        mode.pixelWidth != choice.pixelWidth || mode.pixelHeight != choice.pixelHeight)
      continue;
    if (std::abs(mode.refreshRate - choice.refreshRate) < kRefreshTolerance) return mode;
    if (!first) first = mode;
  }
  return first;
}

std::optional<qv::display::DisplayMode> ReceiverBackedVirtualDisplaySession::preferredMode(
    std::uint32_t displayID, const KXVirtualDisplayModeSize& size, double refreshRate, bool hiDPI) const {
  std::vector<qv::display::DisplayMode> sized;
  for (const qv::display::DisplayMode& mode : server_.modes(displayID)) {
    if (mode.pointWidth == size.width && mode.pointHeight == size.height) sized.push_back(mode);
  }
  if (sized.empty()) return std::nullopt;
  std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.refreshRate > b.refreshRate; });
  std::optional<qv::display::DisplayMode> firstWithPixels;
  for (const qv::display::DisplayMode& mode : sized) {
    const bool modeIsHiDPI = mode.pixelWidth == mode.pointWidth * 2 && mode.pixelHeight == mode.pointHeight * 2;
    const int factor = modeIsHiDPI && hiDPI ? 2 : 1;
    if (mode.pixelWidth != size.width * factor || mode.pixelHeight != size.height * factor) continue;
    if (std::abs(mode.refreshRate - refreshRate) < kRefreshTolerance) return mode;
    if (!firstWithPixels) firstWithPixels = mode;
  }
  return firstWithPixels ? firstWithPixels : sized.front();
}
