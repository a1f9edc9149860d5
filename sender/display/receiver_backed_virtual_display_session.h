#pragma once
// The virtual display of one session, shaped after the receiver's panel: created from the receiver's
// profile and an optional forced mode, settled in the remembered or the best matching mode, registered
// with the mode memory, and removed again. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/display_server.h"
#include "sender/display/virtual_display_identity.h"
#include "sender/display/virtual_display_mode_memory.h"
#include "sender/link/wire/display_profile_record.h"
#include "sender/model/capture_types.h"

class ReceiverBackedVirtualDisplaySession {
 public:
  // Lets the main loop run for the given seconds while a mode is being settled.
  using RunMainLoop = std::function<void(double seconds)>;

  // Panel and mode sizes beyond this cannot be described.
  static constexpr std::int64_t kMaximumDimension = 8192;

  ReceiverBackedVirtualDisplaySession(qv::display::DisplayServer& server, KXVirtualDisplayModeMemory& memory,
                                      RunMainLoop runMainLoop);
  ~ReceiverBackedVirtualDisplaySession();
  ReceiverBackedVirtualDisplaySession(const ReceiverBackedVirtualDisplaySession&) = delete;
  ReceiverBackedVirtualDisplaySession& operator=(const ReceiverBackedVirtualDisplaySession&) = delete;

  // Why a profile cannot size a display (a panel or mode size of 0 or beyond the maximum); none when it can.
  static std::optional<std::string> refusalReason(const KXMonitorDisplayProfile& profile);

  // Removes the previous display first; true when a display exists afterwards.
  bool create(const KXMonitorDisplayProfile& profile, std::optional<double> refreshRate,
              std::optional<KXVirtualDisplayModeSize> modeOverride, const KXVirtualDisplayIdentity& identity,
              const std::string& receiverKey);
  void destroy();

  std::uint32_t displayID() const { return displayID_; }
  const std::string& displayName() const { return displayName_; }
  const std::string& identityDescription() const { return identityDescription_; }

  // The display mode to apply for a remembered choice, or for a size and refresh rate; none when the
  // display lists no such mode.
  std::optional<qv::display::DisplayMode> savedMode(std::uint32_t displayID,
                                                    const KXVirtualDisplayModeMemory::Choice& choice) const;
  std::optional<qv::display::DisplayMode> preferredMode(std::uint32_t displayID, const KXVirtualDisplayModeSize& mode,
                                                        double refreshRate, bool hiDPI) const;

 private:
  void settleMode(const KXVirtualDisplayModeSize& target, double refreshRate,
                  const std::optional<KXVirtualDisplayModeMemory::Choice>& choice);

  qv::display::DisplayServer& server_;
  KXVirtualDisplayModeMemory& memory_;
  RunMainLoop runMainLoop_;
  std::unique_ptr<qv::display::VirtualDisplay> virtualDisplay_;
  std::uint32_t displayID_ = 0;
  std::string displayName_;
  std::string identityDescription_;
};
