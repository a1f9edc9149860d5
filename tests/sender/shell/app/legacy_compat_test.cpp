#include "sender/shell/app/legacy_compat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "sender/shell/app/app_support.h"

namespace fs = std::filesystem;
using qv::defaults::Dictionary;
using qv::defaults::Domain;

namespace {

class LegacyCompatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-legacy-XXXXXX";
    root_ = mkdtemp(pattern);
    support_ = root_ / "support";
    defaults_ = std::make_unique<Domain>("com.quorvastine.sender", root_ / "config");
    unsetenv(std::string(KZLegacyCompat::kTestRunVariable).c_str());
  }
  void TearDown() override { fs::remove_all(root_); }

  void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_, support_;
  std::unique_ptr<Domain> defaults_;
};

TEST_F(LegacyCompatTest, BothEarlierFoldersAreCopiedWholeAndKept) {
  writeFile(support_ / "Mirelkant/Addons/User/mine.json", "{}");
  writeFile(support_ / "Mirelkant/Sender/deep/enabled", "1");
  KZLegacyCompat::importAppSupportFolders(support_);
  EXPECT_EQ(readFile(support_ / "Quorvastine/Addons/User/mine.json"), "{}");
  EXPECT_EQ(readFile(support_ / "Quorvastine/Sender/deep/enabled"), "1");
  EXPECT_TRUE(fs::exists(support_ / "Mirelkant/Sender/deep/enabled"));
}

TEST_F(LegacyCompatTest, ExistingCurrentFolderIsLeftAloneAndTheOtherStillCopied) {
  writeFile(support_ / "Mirelkant/Addons/User/mine.json", "{}");
  writeFile(support_ / "Mirelkant/Sender/old", "old");
  writeFile(support_ / "Quorvastine/Sender/new", "new");
  KZLegacyCompat::importAppSupportFolders(support_);
  EXPECT_FALSE(fs::exists(support_ / "Quorvastine/Sender/old"));
  EXPECT_EQ(readFile(support_ / "Quorvastine/Sender/new"), "new");
  EXPECT_TRUE(fs::exists(support_ / "Quorvastine/Addons/User/mine.json"));
}

TEST_F(LegacyCompatTest, FailedCopyLeavesNoHalfFolderAndTheOtherIsStillTried) {
  // A pipe cannot be copied, so the copy of "Addons/User" fails after its first file.
  writeFile(support_ / "Mirelkant/Addons/User/a.json", "{}");
  ASSERT_EQ(mkfifo((support_ / "Mirelkant/Addons/User/pipe").c_str(), 0600), 0);
  writeFile(support_ / "Mirelkant/Sender/enabled", "1");
  KZLegacyCompat::importAppSupportFolders(support_);
  EXPECT_FALSE(fs::exists(support_ / "Quorvastine/Addons/User"));
  for (const auto& entry : fs::directory_iterator(support_ / "Quorvastine/Addons"))
    ADD_FAILURE() << "left behind: " << entry.path();
  EXPECT_TRUE(fs::exists(support_ / "Quorvastine/Sender/enabled"));
}

TEST_F(LegacyCompatTest, ArrangementKeysGetTwinsUnlessTheTwinExists) {
  defaults_->set("com.mirelkant.sender.extended-arrangement.receiver:A|5120x2880", Dictionary{{"x", 1}});
  defaults_->set("com.mirelkant.sender.extended-arrangement.receiver:B|4480x2520", "earlier");
  defaults_->set("com.quorvastine.sender.extended-arrangement.receiver:B|4480x2520", "current");
  KZLegacyCompat::importSavedArrangements(*defaults_);
  EXPECT_EQ(defaults_->dictionary("com.quorvastine.sender.extended-arrangement.receiver:A|5120x2880"),
            (Dictionary{{"x", 1}}));
  EXPECT_EQ(defaults_->string("com.quorvastine.sender.extended-arrangement.receiver:B|4480x2520"), "current");
  EXPECT_TRUE(defaults_->contains("com.mirelkant.sender.extended-arrangement.receiver:A|5120x2880"));
}

TEST_F(LegacyCompatTest, AddonSwitches) {
  const std::string key = "qm.kxdisplaysender.addonEnabledOverrides";
  struct Case {
    const char* name;
    std::optional<qv::defaults::Value> before;
    std::optional<qv::defaults::Value> after;  // none: unchanged
  };
  const Case cases[] = {
      {"earlier switch gains a current twin",
       Dictionary{{"mirelkant.audio-relay", false}},
       Dictionary{{"mirelkant.audio-relay", false}, {"quorvastine.audio-relay", false}}},
      {"current entry wins", Dictionary{{"mirelkant.audio-relay", false}, {"quorvastine.audio-relay", true}}, {}},
      {"only current entries", Dictionary{{"quorvastine.audio-relay", true}}, {}},
      {"not a table of switches", Dictionary{{"mirelkant.audio-relay", "yes"}}, {}},
      {"not a table", "switches", {}},
      {"absent", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults_->remove(key);
    if (c.before) defaults_->set(key, *c.before);
    const auto fileBefore = fs::exists(defaults_->path()) ? fs::last_write_time(defaults_->path())
                                                          : fs::file_time_type::min();
    KZLegacyCompat::importAddonOverrides(*defaults_);
    EXPECT_EQ(defaults_->value(key), c.after ? c.after : c.before);
    if (!c.after && fs::exists(defaults_->path())) {
      EXPECT_EQ(fs::last_write_time(defaults_->path()), fileBefore);
    }
  }
}

TEST_F(LegacyCompatTest, ImportRunsOnceAndSetsTheFlag) {
  writeFile(support_ / "Mirelkant/Sender/enabled", "1");
  KZLegacyCompat::importOnce(support_, *defaults_);
  EXPECT_TRUE(fs::exists(support_ / "Quorvastine/Sender/enabled"));
  EXPECT_EQ(defaults_->boolean(std::string(KZLegacyCompat::kImportedKey)), true);

  writeFile(support_ / "Mirelkant/Addons/User/later.json", "{}");
  defaults_->set("com.mirelkant.sender.extended-arrangement.later", 1);
  KZLegacyCompat::importOnce(support_, *defaults_);
  EXPECT_FALSE(fs::exists(support_ / "Quorvastine/Addons/User"));
  EXPECT_FALSE(defaults_->contains("com.quorvastine.sender.extended-arrangement.later"));
}

TEST_F(LegacyCompatTest, TestRunVariableSkipsTheImportAndTheFlag) {
  writeFile(support_ / "Mirelkant/Sender/enabled", "1");
  setenv(std::string(KZLegacyCompat::kTestRunVariable).c_str(), "1", 1);
  KZLegacyCompat::importOnce(support_, *defaults_);
  unsetenv(std::string(KZLegacyCompat::kTestRunVariable).c_str());
  EXPECT_FALSE(fs::exists(support_ / "Quorvastine"));
  EXPECT_FALSE(defaults_->contains(std::string(KZLegacyCompat::kImportedKey)));
}

TEST(AppSupport, BaseIsTheDataFolderElseBelowHome) {
  const std::string savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/data/of/user", 1);
  EXPECT_EQ(KZAppSupport::baseURL(), fs::path("/data/of/user"));
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(KZAppSupport::baseURL(), fs::path("/home/someone/.local/share"));
  savedData.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
