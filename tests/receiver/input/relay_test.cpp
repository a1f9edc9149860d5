// What the sender receives for the receiver's input: the JSON, the global path's hot keys, modifiers,
// edge and Space switches, and the window fallback's queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receiver/input/mac_keycode.h"
#include "receiver/input/input_event.h"
#include "receiver/input/input_queue.h"
#include "receiver/input/input_relay.h"

namespace {

using qv::input::InputEvent;

constexpr std::uint32_t kCtrl = qv::input::kModifierControl;
constexpr std::uint32_t kOpt = qv::input::kModifierOption;
constexpr std::uint32_t kShift = qv::input::kModifierShift;
constexpr std::uint32_t kCmd = qv::input::kModifierCommand;

std::string json(const kx_local_input_event& e) {
  std::string out;
  return kx_input_event_json(e, &out) ? out : "<not sent>";
}

kx_local_input_event ev(std::uint32_t kind, int a = 0, int b = 0) {
  kx_local_input_event e;
  e.kind = kind;
  e.dx = e.scroll_x = a;
  e.dy = e.scroll_y = b;
  e.key_code = static_cast<std::uint16_t>(a);
  e.click_count = static_cast<std::uint8_t>(a);
  return e;
}

TEST(InputEventJson, CompactTextPerKind) {
  struct Case {
    kx_local_input_event event;
    const char* want;
  };
  const Case cases[] = {
      {ev(KX_INPUT_MOVE, -3, 7), R"({"kind":"move","dx":-3,"dy":7})"},
      {ev(KX_INPUT_RIGHT_DRAG, 1, 2), R"({"kind":"rightDrag","dx":1,"dy":2})"},
      {ev(KX_INPUT_SCROLL, 3, -1), R"({"kind":"scroll","scrollX":3,"scrollY":-1})"},
      {ev(KX_INPUT_LEFT_DOWN, 5), R"({"kind":"leftDown","clickCount":3})"},
      {ev(KX_INPUT_OTHER_UP, 0), R"({"kind":"otherUp","clickCount":1})"},
      {ev(KX_INPUT_KEY_DOWN, 56), R"({"kind":"keyDown","keyCode":56})"},
      {ev(KX_INPUT_KEY_UP, 65535), R"({"kind":"keyUp","keyCode":65535})"},
      {ev(KX_INPUT_NEXT_SPACE), R"({"kind":"switchNextSpace"})"},
      {ev(KX_INPUT_DEACTIVATE), R"({"kind":"deactivateInputControl"})"},
      {ev(0), "<not sent>"},
      {ev(19), "<not sent>"},
  };
  for (const Case& c : cases) EXPECT_EQ(json(c.event), c.want);
}

struct Step {
  InputEvent::Kind kind;
  int key_or_button;
  std::uint32_t modifiers;
};

InputEvent make(const Step& s) {
  InputEvent e;
  e.kind = s.kind;
  if (s.kind == InputEvent::Kind::keyDown || s.kind == InputEvent::Kind::keyUp) {
    e.keyCode = static_cast<qv::input::MacKeyCode>(s.key_or_button);
  } else {
    e.button = s.key_or_button;
  }
  e.modifiers = s.modifiers;
  return e;
}

std::vector<std::string> run(const std::vector<Step>& steps, bool* toggled = nullptr) {
  kx_input_relay relay;
  std::vector<std::string> sent;
  std::uint64_t now = 100000;
  for (const Step& s : steps) {
    kx_relay_output out;
    kx_input_relay_event(&relay, make(s), now += 10, kx_relay_edges{}, true, &out);
    if (toggled != nullptr && out.own_desktop_toggle) *toggled = true;
    for (const auto& e : out.events) sent.push_back(json(e));
  }
  return sent;
}

constexpr auto kDown = InputEvent::Kind::keyDown;
constexpr auto kUp = InputEvent::Kind::keyUp;

TEST(InputRelay, HotKeysAndModifiers) {
  // Each modifier press arrives with its own bit already set; its release without it.
  EXPECT_EQ(run({{kDown, 56, kShift}, {kUp, 56, 0}}),
            (std::vector<std::string>{R"({"kind":"keyDown","keyCode":56})", R"({"kind":"keyUp","keyCode":56})"}));

  EXPECT_EQ(run({{kDown, 59, kCtrl}, {kDown, 55, kCtrl | kCmd}, {kDown, 124, kCtrl | kCmd}, {kUp, 124, kCtrl | kCmd}}),
            (std::vector<std::string>{R"({"kind":"keyDown","keyCode":59})", R"({"kind":"keyDown","keyCode":55})",
                                      R"({"kind":"switchNextTarget"})"}));

  const auto deactivate = run({{kDown, 59, kCtrl},
                               {kDown, 58, kCtrl | kOpt},
                               {kDown, 55, kCtrl | kOpt | kCmd},
                               {kDown, 40, kCtrl | kOpt | kCmd},
                               {kUp, 40, kCtrl | kOpt | kCmd}});
  EXPECT_EQ(std::count(deactivate.begin(), deactivate.end(), R"({"kind":"deactivateInputControl"})"), 1);
  for (const auto& s : deactivate) EXPECT_EQ(s.find("\"keyCode\":40"), std::string::npos) << s;

  // A right-hand modifier counts as the modifier.
  EXPECT_EQ(run({{kDown, 61, kOpt}}), std::vector<std::string>{R"({"kind":"keyDown","keyCode":58})"});
}

TEST(InputRelay, SuperF2TogglesTheOwnDesktopAndReachesTheSenderNever) {
  bool toggled = false;
  const auto sent = run({{kDown, 120, kCmd}, {kUp, 120, kCmd}}, &toggled);
  EXPECT_TRUE(toggled);
  EXPECT_TRUE(sent.empty());
  for (const std::uint32_t mods : {kCmd | kOpt, kCmd | kCtrl}) {
    bool other = false;
    run({{kDown, 120, mods}}, &other);
    EXPECT_FALSE(other) << mods;
  }
  // Not driving the sender: the hot key still works, nothing else is looked at.
  kx_input_relay relay;
  kx_relay_output out;
  kx_input_relay_event(&relay, make({kDown, 120, kCmd}), 1000, {}, false, &out);
  EXPECT_TRUE(out.own_desktop_toggle);
  kx_relay_output none;
  kx_input_relay_event(&relay, make({kDown, 0, 0}), 1000, {}, false, &none);
  EXPECT_TRUE(none.events.empty());
}

TEST(InputRelay, EdgeSwitchOncePerInterval) {
  kx_input_relay relay;
  const kx_relay_edges edges{true, 0, 1919};
  auto motion = [&](int x, int dx, std::uint64_t now) {
    InputEvent e;
    e.kind = InputEvent::Kind::motion;
    e.x = x;
    e.dx = dx;
    kx_relay_output out;
    kx_input_relay_event(&relay, e, now, edges, true, &out);
    return json(out.events.at(0));
  };
  EXPECT_EQ(motion(1, -4, 10000), R"({"kind":"switchPrevTarget"})");
  EXPECT_EQ(motion(0, -4, 10400), R"({"kind":"move","dx":-4,"dy":0})");
  EXPECT_EQ(motion(1919, 5, 10451), R"({"kind":"switchNextTarget"})");
  EXPECT_EQ(motion(1919, -5, 20000), R"({"kind":"move","dx":-5,"dy":0})");  // leaving the edge
}

TEST(InputRelay, ButtonsDragsClickCountsAndScrolls) {
  kx_input_relay relay;
  std::vector<std::string> sent;
  auto feed = [&](InputEvent e, std::uint64_t now) {
    kx_relay_output out;
    kx_input_relay_event(&relay, e, now, {}, true, &out);
    for (const auto& x : out.events) sent.push_back(json(x));
  };
  InputEvent down;
  down.kind = InputEvent::Kind::buttonDown;
  down.button = 1;
  InputEvent up = down;
  up.kind = InputEvent::Kind::buttonUp;
  InputEvent move;
  move.kind = InputEvent::Kind::motion;
  move.dx = 2;
  feed(down, 1000);
  feed(move, 1010);
  feed(up, 1020);
  feed(down, 1100);  // a double click
  feed(up, 1120);
  InputEvent scroll;
  scroll.kind = InputEvent::Kind::scroll;
  scroll.scrollX = 1;
  feed(scroll, 2000);
  scroll.modifiers = kOpt;
  feed(scroll, 3000);
  feed(scroll, 3100);  // within 300 ms of the Space switch: an ordinary scroll
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"kind":"leftDown","clickCount":1})", R"({"kind":"leftDrag","dx":2,"dy":0})",
                      R"({"kind":"leftUp","clickCount":1})", R"({"kind":"leftDown","clickCount":2})",
                      R"({"kind":"leftUp","clickCount":2})", R"({"kind":"scroll","scrollX":1,"scrollY":0})",
                      R"({"kind":"switchNextSpace"})", R"({"kind":"scroll","scrollX":1,"scrollY":0})"}));
}

TEST(InputRelay, ReleasingModifiersKeepsCapsLock) {
  kx_input_relay relay;
  const bool held[KX_MOD_COUNT] = {true, true, false, false, true};
  std::vector<kx_local_input_event> events;
  kx_input_relay_sync_modifiers(&relay, held, &events);
  ASSERT_EQ(events.size(), 3u);
  events.clear();
  kx_input_relay_release_modifiers(&relay, &events);
  std::vector<std::string> sent;
  for (const auto& e : events) sent.push_back(json(e));
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"kind":"keyUp","keyCode":55})", R"({"kind":"keyUp","keyCode":56})"}));
}

TEST(InputQueue, FullQueueGivesUpMotionFirstAndNeverLosesAKeySilently) {
  kx_input_queue q;
  for (int i = 0; i < KX_INPUT_QUEUE_CAPACITY; ++i) ASSERT_EQ(kx_input_queue_push(&q, ev(KX_INPUT_KEY_DOWN, i)), 1);
  EXPECT_EQ(kx_input_queue_push(&q, ev(KX_INPUT_MOVE, 1, 1)), 0);
  EXPECT_EQ(kx_input_queue_push(&q, ev(KX_INPUT_KEY_DOWN, 7)), -1);
  kx_local_input_event out;
  ASSERT_EQ(kx_input_queue_pop(&q, &out), 1);
  EXPECT_EQ(out.kind, KX_INPUT_DEACTIVATE);
  EXPECT_EQ(kx_input_queue_pop(&q, &out), 0);

  kx_input_queue mixed;
  kx_input_queue_push(&mixed, ev(KX_INPUT_KEY_DOWN, 1));
  kx_input_queue_push(&mixed, ev(KX_INPUT_MOVE, 9, 9));
  for (int i = 2; i < KX_INPUT_QUEUE_CAPACITY; ++i) kx_input_queue_push(&mixed, ev(KX_INPUT_KEY_DOWN, i));
  EXPECT_EQ(kx_input_queue_push(&mixed, ev(KX_INPUT_KEY_UP, 1)), 1);
  std::vector<std::uint32_t> kinds;
  while (kx_input_queue_pop(&mixed, &out) == 1) kinds.push_back(out.kind);
  ASSERT_EQ(kinds.size(), static_cast<std::size_t>(KX_INPUT_QUEUE_CAPACITY));
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), KX_INPUT_MOVE), 0);
  EXPECT_EQ(kinds.back(), KX_INPUT_KEY_UP);
}

TEST(ScancodeTable, TellingRows) {
  struct Row {
    int scancode;
    std::uint16_t mac;
  };
  const Row rows[] = {{4, 0},     {5, 11},    {29, 6},    {30, 18},   {39, 29},   {40, 36},  {41, 53},
                      {42, 51},   {43, 48},   {44, 49},   {57, 57},   {58, 122},  {79, 124}, {80, 123},
                      {81, 125},  {82, 126},  {98, 82},   {103, 81},  {104, 105}, {110, 80}, {220, 65},
                      {224, 59},  {227, 55},  {231, 54},  {3, KX_NO_MAC_KEY},     {232, KX_NO_MAC_KEY},
                      {50, KX_NO_MAC_KEY},    {70, KX_NO_MAC_KEY},    {99, KX_NO_MAC_KEY},
                      {100, KX_NO_MAC_KEY},   {111, KX_NO_MAC_KEY},   {221, KX_NO_MAC_KEY}};
  for (const Row& r : rows) EXPECT_EQ(kx_mac_keycode_for_sdl_scancode(r.scancode), r.mac) << r.scancode;
  int mapped = 0;
  for (int s = 4; s <= 231; ++s) mapped += kx_mac_keycode_for_sdl_scancode(s) != KX_NO_MAC_KEY ? 1 : 0;
  EXPECT_EQ(mapped, 108);
}

}  // namespace
