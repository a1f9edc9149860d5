#include "receiver/input/input_event.h"

#include <algorithm>

namespace {

constexpr const char* kNames[] = {
    nullptr,       "move",       "leftDrag",  "rightDrag",        "otherDrag",        "scroll",
    "leftDown",    "leftUp",     "rightDown", "rightUp",          "otherDown",        "otherUp",
    "keyDown",     "keyUp",      "switchPrevTarget", "switchNextTarget", "switchPrevSpace", "switchNextSpace",
    "deactivateInputControl",
};

void member(std::string* out, const char* key, long long value) {
  *out += ",\"";
  *out += key;
  *out += "\":";
  *out += std::to_string(value);
}

}  // namespace

const char* kx_input_event_kind_name(std::uint32_t kind) {
  return kind < sizeof kNames / sizeof kNames[0] ? kNames[kind] : nullptr;
}

bool kx_input_event_json(const kx_local_input_event& e, std::string* out) {
  const char* name = kx_input_event_kind_name(e.kind);
  if (name == nullptr) return false;
  *out = "{\"kind\":\"";
  *out += name;
  *out += '"';
  std::size_t limit = KX_INPUT_JSON_MAX;
  if (e.kind >= KX_INPUT_MOVE && e.kind <= KX_INPUT_OTHER_DRAG) {
    member(out, "dx", e.dx);
    member(out, "dy", e.dy);
  } else if (e.kind == KX_INPUT_SCROLL) {
    member(out, "scrollX", e.scroll_x);
    member(out, "scrollY", e.scroll_y);
  } else if (e.kind >= KX_INPUT_LEFT_DOWN && e.kind <= KX_INPUT_OTHER_UP) {
    member(out, "clickCount", std::clamp<int>(e.click_count, 1, 3));
    limit = KX_INPUT_BUTTON_JSON_MAX;
  } else if (e.kind == KX_INPUT_KEY_DOWN || e.kind == KX_INPUT_KEY_UP) {
    member(out, "keyCode", e.key_code);
  }
  *out += '}';
  return out->size() <= limit;
}
