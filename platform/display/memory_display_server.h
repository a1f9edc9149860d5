#pragma once
// A display server held in memory, for tests: the machine's own displays are added by the test and stay
// where they are put; virtual displays, transactions and callbacks follow the same rules as on X11.

#include <map>
#include <mutex>
#include <string>

#include "platform/display/desktop_model.h"
#include "platform/display/display_server.h"

namespace qv::display {

class MemoryDisplayServer final : public DisplayServer {
 public:
  explicit MemoryDisplayServer(Size maxRootSize);

  // A fixed display at `rootRect` with one mode of that size; the first or a primary one is main.
  // 0 when it does not fit in the maximum root.
  DisplayID addPhysicalDisplay(const std::string& name, Rect rootRect, bool primary);
  // From now on behaves as a server that went away.
  void disconnect();

  std::vector<DisplayInfo> displays() override;
  std::vector<DisplayMode> modes(DisplayID id) override;
  std::unique_ptr<VirtualDisplay> createVirtualDisplay(const VirtualDisplayDescriptor& descriptor) override;
  Size rootSize() override;
  Size maxRootSize() override;

 protected:
  DisplayError apply(const ConfigurationChanges& changes) override;
  DisplayError applyVirtualSettings(DisplayID id, const VirtualDisplaySettings& settings) override;
  void destroyVirtual(DisplayID id) override;

 private:
  // Takes `planned` as the new desktop when its root fits; reports the changes after unlocking.
  DisplayError adopt(std::unique_lock<std::mutex>& lock, std::vector<DisplayEntry> planned);

  std::mutex mutex_;
  std::vector<DisplayEntry> entries_;
  std::map<DisplayID, VirtualDisplayDescriptor> virtuals_;  // created, shown or not yet
  Size root_{};
  const Size max_;
  DisplayID nextID_ = 1;
  bool gone_ = false;
};

}  // namespace qv::display
