#pragma once
// An injector that records what it would post, for tests of the code that drives injection. It follows the
// same rules as the X backend: codes without a table entry are refused, scrolls become wheel clicks.

#include <vector>

#include "platform/input/input_injector.h"

namespace qv::input {

struct InjectedInput {
  enum class Kind : std::uint8_t { key, button, moveBy, moveTo };
  Kind kind = Kind::key;
  bool down = false;      // key, button
  MacKeyCode keyCode = 0;  // key
  int button = 0;         // button number (1 left, 2 middle, 3 right, 4-7 wheel)
  int x = 0;              // moveBy: dx; moveTo: root x
  int y = 0;
  bool operator==(const InjectedInput&) const = default;
};

class MemoryInputInjector final : public InputInjector {
 public:
  const std::vector<InjectedInput>& log() const { return log_; }
  void clearLog() { log_.clear(); }

 private:
  InputError postKey(MacKeyCode code, bool down) override;
  InputError postButton(int number, bool down) override;
  InputError postMotion(int x, int y, bool relative) override;

  std::vector<InjectedInput> log_;
};

}  // namespace qv::input
