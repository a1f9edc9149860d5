#include "platform/input/input_injector_memory.h"

namespace qv::input {

InputError MemoryInputInjector::postKey(MacKeyCode code, bool down) {
  if (!keysymForMacKeyCode(code)) return InputError::noKeyForCode;
  log_.push_back({InjectedInput::Kind::key, down, code, 0, 0, 0});
  return InputError::none;
}

InputError MemoryInputInjector::postButton(int number, bool down) {
  log_.push_back({InjectedInput::Kind::button, down, 0, number, 0, 0});
  return InputError::none;
}

InputError MemoryInputInjector::postMotion(int x, int y, bool relative) {
  log_.push_back({relative ? InjectedInput::Kind::moveBy : InjectedInput::Kind::moveTo, false, 0, 0, x, y});
  return InputError::none;
}

}  // namespace qv::input
