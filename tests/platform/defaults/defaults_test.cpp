#include "platform/defaults/defaults.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/log/log.h"

namespace qv::defaults {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

class DefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::setStderrEnabled(false);
    log::setSyslogEnabled(false);
    std::string pattern = (fs::temp_directory_path() / "qv-defaults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "config" / "quorvastine";
  }
  void TearDown() override { fs::remove_all(root_); }

  Domain open() const { return Domain("com.quorvastine.test", folder_); }

  fs::path root_;
  fs::path folder_;
};

TEST_F(DefaultsTest, ConvertingBooleanReadFollowsTheStoredKind) {
  struct Case {
    const char* what;
    std::optional<Value> stored;
    bool whenFallbackFalse;
    bool whenFallbackTrue;
  };
  const std::vector<Case> cases = {
      {"Boolean true", Value(true), true, true},
      {"Boolean false", Value(false), false, false},
      {"integer 0", Value(0), false, false},
      {"integer 1", Value(1), true, true},
      {"integer 2", Value(2), true, true},
      {"real 0.0", Value(0.0), false, false},
      {"real 0.5", Value(0.5), true, true},
      {"string YES", Value("YES"), true, true},
      {"string yes", Value("yes"), true, true},
      {"string no", Value("no"), false, false},
      {"string NO", Value("NO"), false, false},
      {"string true", Value("true"), true, true},
      {"string TRUE", Value("TRUE"), true, true},
      {"string 1", Value("1"), true, true},
      {"string -3", Value("-3"), true, true},
      {"string 0", Value("0"), false, false},
      {"string abc", Value("abc"), false, false},
      {"empty string", Value(""), false, false},
      {"data", Value(Bytes{1}), false, false},
      {"absent", std::nullopt, false, true},
  };
  Domain domain = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored) {
      ASSERT_TRUE(domain.set("flag", *c.stored));
    } else {
      ASSERT_TRUE(domain.remove("flag"));
    }
    EXPECT_EQ(domain.boolValue("flag"), c.whenFallbackFalse);
    EXPECT_EQ(domain.boolValue("flag", true), c.whenFallbackTrue);
    const bool isBoolean = c.stored && std::holds_alternative<bool>(c.stored->storage);
    EXPECT_EQ(domain.boolean("flag").has_value(), isBoolean);
  }
}

TEST_F(DefaultsTest, StrictReadsRefuseOtherKinds) {
  Domain domain = open();
  ASSERT_TRUE(domain.set("int", 7));
  ASSERT_TRUE(domain.set("integralReal", 2.0));
  ASSERT_TRUE(domain.set("real", 2.5));
  ASSERT_TRUE(domain.set("hugeReal", 1e300));
  ASSERT_TRUE(domain.set("bool", true));
  ASSERT_TRUE(domain.set("text", "7"));
  ASSERT_TRUE(domain.set("bytes", Bytes{'7'}));
  ASSERT_TRUE(domain.set("list", Array{Value(7)}));
  ASSERT_TRUE(domain.set("map", Dictionary{{"7", Value(7)}}));

  EXPECT_EQ(domain.integer("int"), 7);
  EXPECT_EQ(domain.number("int"), 7.0);
  EXPECT_EQ(domain.integer("integralReal"), 2);
  EXPECT_EQ(domain.integer("real"), std::nullopt);
  EXPECT_EQ(domain.number("real"), 2.5);
  EXPECT_EQ(domain.integer("hugeReal"), std::nullopt);
  EXPECT_EQ(domain.boolean("bool"), true);
  EXPECT_EQ(domain.string("text"), "7");

  for (const char* key : {"int", "real", "text", "bytes", "list", "map"}) EXPECT_EQ(domain.boolean(key), std::nullopt) << key;
  for (const char* key : {"bool", "text", "bytes", "list", "map"}) {
    EXPECT_EQ(domain.integer(key), std::nullopt) << key;
    EXPECT_EQ(domain.number(key), std::nullopt) << key;
  }
  for (const char* key : {"int", "bool", "bytes", "list", "map"}) EXPECT_EQ(domain.string(key), std::nullopt) << key;
  for (const char* key : {"text", "list", "map"}) EXPECT_EQ(domain.data(key), std::nullopt) << key;
  for (const char* key : {"text", "bytes", "map"}) EXPECT_EQ(domain.array(key), std::nullopt) << key;
  for (const char* key : {"text", "bytes", "list"}) EXPECT_EQ(domain.dictionary(key), std::nullopt) << key;
  EXPECT_EQ(domain.string("absent"), std::nullopt);
  EXPECT_FALSE(domain.contains("absent"));
}

TEST_F(DefaultsTest, EveryKindRoundTripsThroughTheFile) {
  const Dictionary values = {
      {"bool", Value(false)},
      {"int", Value(std::int64_t{-42})},
      {"intMax", Value(std::numeric_limits<std::int64_t>::max())},
      {"intMin", Value(std::numeric_limits<std::int64_t>::min())},
      {"realOne", Value(1.0)},  // stays a real, not an integer
      {"realThird", Value(1.0 / 3.0)},
      {"text", Value("Grüße \"/\" 日本 \n\t")},
      {"empty", Value("")},
      {"bytes", Value(Bytes{0x00, 0xff, 0x10, 0x80, 0x7f})},
      {"noBytes", Value(Bytes{})},
      {"list", Value(Array{Value(1), Value(1.5), Value("x"), Value(Bytes{1, 2}), Value(Array{})})},
      {"map", Value(Dictionary{{"dx", Value(10)}, {"dy", Value(-3)}, {"inner", Value(Dictionary{})}})},
      // Dictionaries shaped like the file's data marker must come back as dictionaries.
      {"lookalikeData", Value(Dictionary{{"$data", Value("AAAA")}})},
      {"lookalikeWrapper", Value(Dictionary{{"$dict", Value(Dictionary{{"a", Value(1)}})}})},
      {"dollarPlusOther", Value(Dictionary{{"$data", Value("AAAA")}, {"b", Value(true)}})},
  };
  {
    Domain writer = open();
    for (const auto& [key, value] : values) ASSERT_TRUE(writer.set(key, value)) << key;
  }
  Domain reader = open();
  EXPECT_EQ(reader.keys().size(), values.size());
  for (const auto& [key, value] : values) {
    const auto read = reader.value(key);
    ASSERT_TRUE(read.has_value()) << key;
    EXPECT_EQ(read->storage.index(), value.storage.index()) << key;
    EXPECT_TRUE(*read == value) << key;
  }
}

TEST_F(DefaultsTest, FileIsPrivateJsonWithDataAsBase64) {
  Domain domain = open();
  ASSERT_TRUE(domain.set("blob", Bytes{'h', 'i', '!'}));
  ASSERT_TRUE(domain.set("count", 3));
  ASSERT_TRUE(domain.set("ratio", 3.0));

  EXPECT_EQ(domain.path(), folder_ / "com.quorvastine.test.json");
  const auto document = nlohmann::json::parse(readText(domain.path()));
  EXPECT_EQ(document["blob"], (nlohmann::json{{"$data", "aGkh"}}));
  EXPECT_TRUE(document["count"].is_number_integer());
  EXPECT_TRUE(document["ratio"].is_number_float());
  EXPECT_EQ(modeOf(folder_), 0700u);
  EXPECT_EQ(modeOf(folder_.parent_path()), 0700u);
  EXPECT_EQ(modeOf(domain.path()), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(DefaultsTest, FailedWriteLeavesThePreviousFileIntact) {
  Domain domain = open();
  ASSERT_TRUE(domain.set("kept", "old"));
  const std::string before = readText(domain.path());

  // A file-size limit makes the temporary file's write fail part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = before.size() + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool written = domain.set("big", std::string(4096, 'x'));
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(domain.string("big"), std::string(4096, 'x'));  // the in-memory value stays set
  EXPECT_EQ(readText(domain.path()), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  Domain reader = open();
  EXPECT_EQ(reader.string("kept"), "old");
  EXPECT_FALSE(reader.contains("big"));

  ASSERT_TRUE(domain.set("after", 1));  // the next write carries everything
  reader.reload();
  EXPECT_EQ(reader.string("big"), std::string(4096, 'x'));
}

TEST_F(DefaultsTest, CorruptFileReadsAsEmptyAndIsSetAsideByTheNextWrite) {
  for (const std::string corrupt : {"{\"a\": 1", "[1, 2]", "{\"a\": null}", "{\"a\": {\"$data\": \"!!\"}}", ""}) {
    SCOPED_TRACE(corrupt);
    fs::create_directories(folder_);
    writeText(folder_ / "com.quorvastine.test.json", corrupt);
    Domain domain = open();
    EXPECT_TRUE(domain.keys().empty());
    EXPECT_EQ(readText(domain.path()), corrupt);
    ASSERT_TRUE(domain.set("b", 2));
    EXPECT_EQ(open().integer("b"), 2);
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().starts_with("com.quorvastine.test.json.unreadable-")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u) << "the unreadable file is kept beside the new one";
    EXPECT_EQ(readText(aside.front()), corrupt);
    fs::remove(aside.front());
    fs::remove(domain.path());
  }
}

TEST_F(DefaultsTest, UnstorableValuesAreRefusedWithoutChangingAnything) {
  Domain domain = open();
  ASSERT_TRUE(domain.set("ok", 1));
  const std::string before = readText(domain.path());
  EXPECT_FALSE(domain.set("nan", std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(domain.set("nested", Array{Value(std::numeric_limits<double>::infinity())}));
  EXPECT_FALSE(domain.set("latin1", std::string("caf\xe9")));
  EXPECT_FALSE(domain.set(std::string("key\xff"), 1));
  EXPECT_EQ(domain.keys(), std::vector<std::string>{"ok"});
  EXPECT_EQ(readText(domain.path()), before);
}

TEST_F(DefaultsTest, KeysByPrefixAreSorted) {
  Domain domain = open();
  for (const char* key : {"qm.kxdisplaysender.b", "kx.displayMode.1", "qm.kxdisplaysender.a", "qm.kxdisplaysender",
                          "qm.kxdisplaysendes", "quorvastine.ui.advancedMode"}) {
    ASSERT_TRUE(domain.set(key, 1));
  }
  EXPECT_EQ(domain.keys("qm.kxdisplaysender"),
            (std::vector<std::string>{"qm.kxdisplaysender", "qm.kxdisplaysender.a", "qm.kxdisplaysender.b"}));
  EXPECT_EQ(domain.keys("qm.kxdisplaysender."),
            (std::vector<std::string>{"qm.kxdisplaysender.a", "qm.kxdisplaysender.b"}));
  EXPECT_TRUE(domain.keys("zz").empty());
  EXPECT_EQ(domain.keys().size(), 6u);
  EXPECT_EQ(domain.keys().front(), "kx.displayMode.1");

  ASSERT_TRUE(domain.remove("qm.kxdisplaysender.a"));
  EXPECT_EQ(open().keys("qm.kxdisplaysender."), std::vector<std::string>{"qm.kxdisplaysender.b"});
}

TEST_F(DefaultsTest, ConcurrentReadersAndWritersStayConsistent) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  Domain domain = open();
  std::atomic<bool> writing{true};
  std::atomic<int> wrongKind{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kWrites; ++i) {
        domain.set("writer" + std::to_string(w) + "." + std::to_string(i), i);
        domain.set("shared", Dictionary{{"writer", Value(w)}, {"i", Value(i)}});
      }
    });
  }
  threads.emplace_back([&] {
    while (writing) {
      for (const auto& key : domain.keys("writer")) {
        if (!domain.integer(key)) ++wrongKind;
      }
      if (domain.contains("shared") && !domain.dictionary("shared")) ++wrongKind;
    }
  });
  for (int w = 0; w < kWriters; ++w) threads[w].join();
  writing = false;
  threads.back().join();

  EXPECT_EQ(wrongKind, 0);
  Domain reader = open();
  EXPECT_EQ(reader.keys("writer").size(), static_cast<std::size_t>(kWriters * kWrites));
  EXPECT_EQ(reader.value("shared"), domain.value("shared"));
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(reader.integer("writer" + std::to_string(w) + ".39"), 39);
}

class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentGuard() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST_F(DefaultsTest, DefaultFolderFollowsXdgThenHomeThenPasswordDatabase) {
  EnvironmentGuard xdg("XDG_CONFIG_HOME");
  EnvironmentGuard home("HOME");

  ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(Domain::defaultFolder(), root_ / "xdg" / "quorvastine");

  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(Domain::defaultFolder(), root_ / ".config" / "quorvastine");

  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  const fs::path fromPasswd = Domain::defaultFolder();
  EXPECT_TRUE(fromPasswd.is_absolute());
  EXPECT_EQ(fromPasswd.filename(), "quorvastine");
  EXPECT_EQ(fromPasswd.parent_path().filename(), ".config");
  EXPECT_NE(fromPasswd.string().rfind("/tmp", 0), 0u);
}

TEST_F(DefaultsTest, DomainNamesCannotLeaveTheFolder) {
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_THROW(Domain(name, folder_), std::invalid_argument) << name;
  }
}

}  // namespace
}  // namespace qv::defaults
