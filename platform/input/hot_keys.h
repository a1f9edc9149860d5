#pragma once
// System-wide hot keys (XGrabKey on the root window). A combination another client already holds is
// reported as hotKeyUnavailable. Presses wait on the object's own connection until the owner thread calls
// dispatch(), which runs the handlers there; fileDescriptor() turns readable when some may be waiting.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "platform/input/input_types.h"
#include "platform/input/key_table.h"

namespace qv::input {

struct HotKey {
  std::variant<MacKeyCode, SystemKey> key;
  std::uint32_t modifiers = 0;  // wire modifier bits
};

using HotKeyId = std::uint32_t;
using HotKeyHandler = std::function<void()>;  // once per press; held-key repeats are left out

class HotKeys {
 public:
  // nullptr with `error` set when `display` (empty: $DISPLAY) does not open.
  static std::unique_ptr<HotKeys> open(const std::string& display, InputError* error);
  ~HotKeys();  // releases every grab
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  // The id (non-zero) in `id` on success.
  InputError add(const HotKey& hotKey, HotKeyHandler handler, HotKeyId* id);
  // Returns once the server has released the combination, so another client can take it at once.
  void remove(HotKeyId id);

  int fileDescriptor() const;
  // Runs the handlers of the presses that have arrived; displayUnavailable once the connection broke.
  InputError dispatch();

 private:
  struct State;
  explicit HotKeys(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qv::input
