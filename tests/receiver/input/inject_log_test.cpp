// The sender's input events posted through an injector, and the input debug log.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/input/input_injector_memory.h"
#include "receiver/input/input_inject.h"
#include "receiver/input/input_log.h"
#include "tests/support/temp_folder.h"

namespace {

using qv::input::InjectedInput;
using Kind = InjectedInput::Kind;

std::vector<InjectedInput> inject(const char* text) {
  qv::input::MemoryInputInjector injector;
  kx_input_inject_apply(&injector, nlohmann::json::parse(text));
  return injector.log();
}

InjectedInput button(int number, bool down) { return {Kind::button, down, 0, number, 0, 0}; }

TEST(InputInjection, EventsOfTheSender) {
  EXPECT_TRUE(inject(R"({"kind":"keyDown"})").empty());
  EXPECT_TRUE(inject(R"({"kind":"keyDown","keyCode":-1})").empty());
  EXPECT_TRUE(inject(R"({"kind":"hover","dx":1})").empty());
  EXPECT_EQ(inject(R"({"kind":"keyDown","keyCode":0})"), (std::vector<InjectedInput>{{Kind::key, true, 0, 0, 0, 0}}));
  EXPECT_EQ(inject(R"({"kind":"move","dx":12})"), (std::vector<InjectedInput>{{Kind::moveBy, false, 0, 0, 12, 0}}));
  EXPECT_EQ(inject(R"({"kind":"rightUp","clickCount":2})"), std::vector<InjectedInput>{button(3, false)});
  EXPECT_EQ(inject(R"({"kind":"otherDown"})"), std::vector<InjectedInput>{button(2, true)});
  EXPECT_EQ(inject(R"({"kind":"scroll","scrollX":3})"),
            (std::vector<InjectedInput>{button(6, true), button(6, false), button(6, true), button(6, false),
                                        button(6, true), button(6, false)}));
  EXPECT_EQ(inject(R"({"kind":"scroll","scrollY":-1})"),
            (std::vector<InjectedInput>{button(5, true), button(5, false)}));
  // A huge value posts at most 100 clicks.
  EXPECT_EQ(inject(R"({"kind":"scroll","scrollY":9000000000})").size(), 200u);
}

TEST(InputLog, PrivateFileRotatedAtFourMegabytes) {
  qvtest::TempFolder folder;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const std::string path = kx_input_log_path();
  ASSERT_EQ(path, (folder.path() / "Quorvastine Receiver/Logs/input-debug.log").string());
  kx_input_log_write("[input] first %d", 1);
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::filesystem::resize_file(path, KX_INPUT_LOG_ROTATE_BYTES);
  kx_input_log_write("[input] after %s", "rotation");
  EXPECT_EQ(std::filesystem::file_size(path + ".1"), KX_INPUT_LOG_ROTATE_BYTES);
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find(" [input] after rotation"), std::string::npos) << line;

  for (std::uint64_t n : {1u, 20u, 100u, 300u}) EXPECT_TRUE(kx_input_log_sampled(n)) << n;
  for (std::uint64_t n : {21u, 99u, 101u}) EXPECT_FALSE(kx_input_log_sampled(n)) << n;
}

// A key event's length tells how many digits its key code has, so key lines carry none.
TEST(InputLog, ReceivedKeyEventsAreLoggedWithoutTheirLength) {
  qvtest::TempFolder folder;
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  const struct {
    const char* kind;
    std::size_t len;
    const char* line;
  } cases[] = {
      {"keyDown", 34, "[input][sender->receiver] received kind=keyDown"},
      {"keyUp", 31, "[input][sender->receiver] received kind=keyUp"},
      {"move", 27, "[input][sender->receiver] received kind=move len=27"},
      {"key\nDown", 35, "[input][sender->receiver] received kind=key\\x0aDown len=35"},
  };
  for (const auto& c : cases) kx_input_log_received(1, c.kind, c.len);
  kx_input_log_received(21, "keyDown", 99);  // not sampled

  std::ifstream in(kx_input_log_path());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}

}  // namespace
