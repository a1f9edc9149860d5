#include "receiver/input/input_inject.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "receiver/wire/json_read.h"

namespace {

using qv::input::InputError;
using qv::input::MouseButton;

int result(InputError e) { return e == InputError::none ? 0 : -1; }

int clamp_int(std::int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

struct button_kind {
  const char* kind;
  MouseButton button;
  bool down;
};

constexpr button_kind kButtons[] = {
    {"leftDown", MouseButton::left, true},     {"leftUp", MouseButton::left, false},
    {"rightDown", MouseButton::right, true},   {"rightUp", MouseButton::right, false},
    {"otherDown", MouseButton::middle, true},  {"otherUp", MouseButton::middle, false},
};

// A drag is a move while the button is held: the injector's button state makes it one.
bool is_motion(const std::string& kind) {
  return kind == "move" || kind == "leftDrag" || kind == "rightDrag" || kind == "otherDrag";
}

}  // namespace

int kx_input_inject_apply(qv::input::InputInjector* injector, const nlohmann::json& o) {
  std::string kind;
  if (!kx_json_read_string(o, "kind", KX_INPUT_KIND_MAX, kind)) return -1;
  if (is_motion(kind)) {
    return result(
        injector->moveBy(clamp_int(kx_json_read_int_or(o, "dx", 0)), clamp_int(kx_json_read_int_or(o, "dy", 0))));
  }
  for (const button_kind& b : kButtons) {
    if (kind != b.kind) continue;
    return result(b.down ? injector->buttonDown(b.button) : injector->buttonUp(b.button));
  }
  if (kind == "scroll")
    return result(injector->scroll(kx_json_read_int_or(o, "scrollX", 0), kx_json_read_int_or(o, "scrollY", 0)));
  if (kind == "keyDown" || kind == "keyUp") {
    std::int64_t code = 0;
    if (!kx_json_read_int(o, "keyCode", code) || code < 0 || code > 0xFFFF) return -1;
    const auto mac = static_cast<qv::input::MacKeyCode>(code);
    return result(kind == "keyDown" ? injector->keyDown(mac) : injector->keyUp(mac));
  }
  return -1;
}
