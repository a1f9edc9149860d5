#pragma once
// Remembers the mode the user picks for a virtual display, per receiver and identity, in the user
// defaults ("kx.displayMode." + memory key), and hands it back when the display is made again.
//
// One per display server. The server's reconfiguration reports may come on any thread; they are handed to
// the main thread through `toMain`, and everything else runs there.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/defaults/defaults.h"
#include "platform/display/display_server.h"

class KXVirtualDisplayModeMemory {
 public:
  struct Choice {
    int pointWidth = 0;
    int pointHeight = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double refreshRate = 0;
    bool operator==(const Choice&) const = default;
  };

  static constexpr const char* kDefaultsPrefix = "kx.displayMode.";

  KXVirtualDisplayModeMemory(qv::display::DisplayServer& server, qv::defaults::Domain& defaults,
                             std::function<void(std::function<void()>)> toMain);
  ~KXVirtualDisplayModeMemory();
  KXVirtualDisplayModeMemory(const KXVirtualDisplayModeMemory&) = delete;
  KXVirtualDisplayModeMemory& operator=(const KXVirtualDisplayModeMemory&) = delete;

  std::optional<Choice> load(const std::string& key) const;
  // Registers with the server on the first call.
  void track(std::uint32_t displayID, const std::string& key);
  void untrack(std::uint32_t displayID);

  void handleReconfiguration(std::uint32_t displayID, qv::display::ChangeFlags flags);

 private:
  qv::display::DisplayServer& server_;
  qv::defaults::Domain& defaults_;
  std::function<void(std::function<void()>)> toMain_;
  std::map<std::uint32_t, std::string> tracked_;
  std::optional<qv::display::CallbackToken> callbackToken_;
  // Reports queued for the main thread check this, so none reaches a memory that is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
