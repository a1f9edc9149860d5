#include "receiver/ui/status.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "receiver/ui/status_input.h"
#include "receiver/ui/status_layout.h"

namespace {

// 1960 x 1240 pixels draws at scale 1, so logical units are pixels.
constexpr int kWidth = 1960;
constexpr int kHeight = 1240;
constexpr kx_status_geometry kGeometry{kWidth, kHeight, kWidth, kHeight};

struct table {
  std::map<std::string, std::string> texts;
  static const char* lookup(void* user, const char* key) {
    auto* t = static_cast<table*>(user);
    auto it = t->texts.find(key);
    return it != t->texts.end() ? it->second.c_str() : "[[missing]]";
  }
};

table load_table(const char* code) {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/Languages/" + code + ".json");
  const nlohmann::json parsed = nlohmann::json::parse(in);
  table t;
  t.texts = parsed.get<std::map<std::string, std::string>>();
  return t;
}

struct rgb {
  int r, g, b;
};

rgb pixel(const kx_status_bitmap& b, int x, int y) {
  const std::uint8_t* p = b.pixels + static_cast<std::size_t>(y) * b.stride + x * 4;
  return {p[2], p[1], p[0]};
}

void expect_colour(const kx_status_bitmap& b, int x, int y, double r, double g, double bl) {
  const rgb p = pixel(b, x, y);
  EXPECT_NEAR(p.r, r * 255, 2) << "at " << x << "," << y;
  EXPECT_NEAR(p.g, g * 255, 2) << "at " << x << "," << y;
  EXPECT_NEAR(p.b, bl * 255, 2) << "at " << x << "," << y;
}

// Pixels in the box clearly brighter than the background colour at its corner.
int ink(const kx_status_bitmap& b, int x0, int y0, int x1, int y1) {
  const rgb base = pixel(b, x0, y0);
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const rgb p = pixel(b, x, y);
      if (p.r + p.g + p.b > base.r + base.g + base.b + 150) ++count;
    }
  }
  return count;
}

kx_sender_picker_entry entry(const char* name, const char* address, int paired, int busy) {
  kx_sender_picker_entry e{};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  std::snprintf(e.address, sizeof e.address, "%s", address);
  e.paired = paired;
  e.busy = busy;
  return e;
}

SDL_Event click(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event key(SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

class StatusScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    english_ = load_table("en");
    chinese_ = load_table("zh");
    st_ = kx_status_create(&table::lookup, &english_);
  }
  void TearDown() override { kx_status_destroy(st_); }
  std::uint32_t send(const SDL_Event& e) { return kx_status_input_handle(st_, e, kx_status_view::status, false, kGeometry); }
  kx_status_bitmap render(const char* status = "Waiting  ·  PIN 123 456") {
    kx_status_texts texts;
    texts.address = "169.254.10.20";
    texts.status = status;
    kx_status_bitmap b{};
    EXPECT_EQ(kx_status_render(st_, texts, kWidth, kHeight, &b), 0);
    return b;
  }
  table english_;
  table chinese_;
  kx_status* st_ = nullptr;
};

TEST_F(StatusScreen, EnglishScreenWithPinHasTheLayoutColoursAndText) {
  const kx_status_bitmap b = render();
  ASSERT_EQ(b.width, kWidth);
  expect_colour(b, 10, 10, 0.06, 0.07, 0.09);      // background
  expect_colour(b, 60, 140, 0.11, 0.12, 0.15);     // panel
  expect_colour(b, 100, 151, 0.22, 0.24, 0.29);    // divider
  expect_colour(b, 1700, 230, 0.19, 0.68, 0.43);   // start button (wide: 200 at 1688)
  expect_colour(b, 80, 310, 0.14, 0.15, 0.19);     // left card
  EXPECT_GT(ink(b, 92, 345, 500, 376), 200);       // status line with the PIN
  EXPECT_GT(ink(b, 72, 185, 400, 222), 300);       // address in large type
}

TEST_F(StatusScreen, ChineseTextDrawsGlyphs) {
  kx_status_destroy(st_);
  st_ = kx_status_create(&table::lookup, &chinese_);
  kx_status_set_language(st_, "zh");
  const kx_status_bitmap b = render("等待发送端连接  ·  PIN 123 456");
  // Status label "状态" at (92, 336) and the status value: real glyphs put ink inside the text's box.
  EXPECT_GT(ink(b, 92, 318, 140, 340), 40);
  EXPECT_GT(ink(b, 92, 346, 260, 376), 150);
  // A missing-glyph box is hollow: its middle row has ink only at the edges. Glyphs fill more columns.
  int columns = 0;
  for (int x = 92; x < 260; ++x) columns += ink(b, x, 346, x + 1, 376) > 0 ? 1 : 0;
  EXPECT_GT(columns, 100);
}

TEST_F(StatusScreen, RedrawsOnlyWhenContentChanges) {
  const std::uint64_t first = render().revision;
  EXPECT_EQ(render().revision, first);
  send([] { SDL_Event e{}; e.type = SDL_MOUSEMOTION; e.motion.x = 1700; e.motion.y = 200; return e; }());
  const kx_status_bitmap hovered = render();
  EXPECT_NE(hovered.revision, first);
  expect_colour(hovered, 1700, 230, 0.25, 0.8, 0.51);
}

TEST_F(StatusScreen, PinPadShowsForAnUnpairedChoiceAndTakesDigitsOnly) {
  const kx_sender_picker_entry entries[] = {entry("Studio Mac", "192.168.1.4", 0, 0)};
  kx_status_set_sender_picker(st_, entries, 1, 0);
  ASSERT_EQ(kx_status_pin_field_shown(st_), 1);
  // PIN field at p = 1688 - 10 - 148 = 1530; a click there focuses it.
  EXPECT_EQ(send(click(1540, 200)), 0u);
  kx_status_append_pin_digits(st_, "12-a 3");
  send(key(SDLK_4));
  kx_status_bitmap b = render();
  expect_colour(b, 1536, 226, 0.14, 0.18, 0.25);  // focused fill
  EXPECT_GT(ink(b, 1560, 200, 1650, 222), 50);      // "123 4|"
  send(key(SDLK_5));
  send(key(SDLK_KP_6));
  send(key(SDLK_7));
  char pin[7];
  kx_status_get_entered_pin(st_, pin);
  EXPECT_STREQ(pin, "123456");
  send(key(SDLK_BACKSPACE));
  kx_status_get_entered_pin(st_, pin);
  EXPECT_STREQ(pin, "12345");
  EXPECT_EQ(send(key(SDLK_RETURN)), KX_ACTION_CONNECT);
}

TEST_F(StatusScreen, PickerListOpensOverEverythingAndPicksRows) {
  const kx_sender_picker_entry entries[] = {entry("Studio Mac", "192.168.1.4", 1, 0), entry("Laptop", "", 0, 1)};
  kx_status_set_sender_picker(st_, entries, 2, -1);
  // No PIN field: picker k = 1688 - 12 - 264 = 1412.
  EXPECT_EQ(send(click(1420, 200)), 0u);
  const kx_status_bitmap b = render();
  expect_colour(b, 1412 + 20, 244 + 3 * 44 + 12 - 4, 0.14, 0.16, 0.21);  // list panel, below the last row
  expect_colour(b, 1412 + 10, 250 + 88 + 5, 0.16, 0.28, 0.24);            // automatic row selected
  EXPECT_GT(ink(b, 1446, 255, 1600, 280), 100);                            // first entry's name

  struct {
    int row;
    int expected_index;
  } const rows[] = {{0, 0}, {1, 1}, {2, -1}};
  send(key(SDLK_ESCAPE));
  for (const auto& r : rows) {
    EXPECT_EQ(send(click(1420, 200)), 0u);
    EXPECT_EQ(send(click(1430, 250 + 44 * r.row + 20)), KX_ACTION_TAKE_PICKED_SENDER) << r.row;
    EXPECT_EQ(kx_status_take_selected_sender_index(st_), r.expected_index) << r.row;
  }
}

TEST_F(StatusScreen, KeysAndClicksGiveTheirActionBits) {
  struct {
    const char* what;
    SDL_Event event;
    kx_status_view view;
    std::uint32_t bits;
  } const cases[] = {
      {"l cycles the language", key(SDLK_l), kx_status_view::status, KX_ACTION_CYCLE_LANGUAGE},
      {"ctrl+l does not", key(SDLK_l, KMOD_LCTRL), kx_status_view::status, 0},
      {"tab is next sender", key(SDLK_TAB), kx_status_view::status, KX_ACTION_NEXT_SENDER},
      {"down is next sender", key(SDLK_DOWN), kx_status_view::status, KX_ACTION_NEXT_SENDER},
      {"up is previous sender", key(SDLK_UP), kx_status_view::status, KX_ACTION_PREVIOUS_SENDER},
      {"space connects", key(SDLK_SPACE), kx_status_view::status, KX_ACTION_CONNECT},
      {"start button edge connects", click(1688, 184), kx_status_view::status, KX_ACTION_CONNECT},
      {"start button far edge", click(1887, 237), kx_status_view::status, KX_ACTION_CONNECT},
      {"just below the row", click(1700, 239), kx_status_view::status, 0},
      {"escape quits", key(SDLK_ESCAPE), kx_status_view::status, KX_ACTION_QUIT},
      {"l while streaming", key(SDLK_l), kx_status_view::video, KX_ACTION_CYCLE_LANGUAGE},
      {"escape while connecting", key(SDLK_ESCAPE), kx_status_view::connecting, KX_ACTION_QUIT},
      {"click while streaming", click(1700, 200), kx_status_view::video, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_status_input_handle(st_, c.event, c.view, false, kGeometry), c.bits) << c.what;
  }
}

TEST_F(StatusScreen, EscapeClosesTheListThenQuits) {
  send(click(1420, 200));
  EXPECT_EQ(send(key(SDLK_ESCAPE)), 0u);
  EXPECT_EQ(send(key(SDLK_ESCAPE)), KX_ACTION_QUIT);
}

TEST(StatusLayout, PointInPinInputMapsWindowPointsThroughTheScale) {
  struct {
    int window_w, window_h, output_w, output_h;
    double x, y;
    int inside;
  } const cases[] = {
      // 980 x 620 points on a 1960 x 1240 output: scale 1, wide layout, PIN field 1530…1678 x 184…238.
      {980, 620, 1960, 1240, 765, 92, 1},
      {980, 620, 1960, 1240, 764, 92, 0},
      {980, 620, 1960, 1240, 838, 118, 1},
      {980, 620, 1960, 1240, 840, 118, 0},
      // 980 x 620 output: scale 620/900, logical 1422.6 wide; PIN at 992.6…1140.6.
      {980, 620, 980, 620, 1000 * 620.0 / 900, 200 * 620.0 / 900, 1},
      {980, 620, 980, 620, 1150 * 620.0 / 900, 200 * 620.0 / 900, 0},
      {980, 620, 0, 0, 500, 100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx_status_layout_point_in_pin_input(c.window_w, c.window_h, c.output_w, c.output_h, c.x, c.y), c.inside)
        << c.x << "," << c.y;
  }
}

TEST(StatusPicker, KeepsSixteenEntriesAndDropsFocusOnAPairedChoice) {
  table t;
  kx_status* st = kx_status_create(&table::lookup, &t);
  kx_sender_picker_entry entries[20];
  for (int i = 0; i < 20; ++i) entries[i] = entry("Mac", "", i % 2, 0);
  kx_status_set_sender_picker(st, entries, 20, 18);
  EXPECT_EQ(kx_status_pin_field_shown(st), 0);  // 18 is past the 16 kept: automatic choice
  kx_status_set_sender_picker(st, entries, 20, 2);
  EXPECT_EQ(kx_status_pin_field_shown(st), 1);
  kx_status_destroy(st);
}

}  // namespace
