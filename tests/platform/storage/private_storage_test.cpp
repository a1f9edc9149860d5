#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/storage/private_storage.h"

namespace qv::storage {
namespace {

namespace fs = std::filesystem;

class PrivateStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qv-storage-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  static mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  fs::path root_;
};

TEST_F(PrivateStorage, CreatesFoldersPrivateAndTightensReadableOnes) {
  const fs::path folder = root_ / "a" / "b";
  ASSERT_FALSE(makePrivateFolder(folder));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(root_ / "a"), 0700u);

  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_FALSE(makePrivateFolder(folder));
  EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PrivateStorage, RefusesFoldersOthersMayWriteOrThatAreLinks) {
  struct Case { const char* name; mode_t mode; };
  for (const Case c : {Case{"world", 0777}, Case{"group", 0770}, Case{"other-write", 0702}}) {
    const fs::path folder = root_ / c.name;
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    EXPECT_EQ(makePrivateFolder(folder), std::errc::permission_denied) << c.name;
    EXPECT_EQ(replacePrivateFile(folder, "f", "x"), std::errc::permission_denied) << c.name;
    EXPECT_FALSE(fs::exists(folder / "f"));
  }
  fs::create_directory(root_ / "real");
  ASSERT_EQ(::chmod((root_ / "real").c_str(), 0700), 0);
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  EXPECT_TRUE(replacePrivateFile(root_ / "link", "f", "x"));
  EXPECT_FALSE(fs::exists(root_ / "real" / "f"));

  if (::geteuid() == 0) {  // only root can hand a folder to another user
    fs::create_directory(root_ / "theirs");
    ASSERT_EQ(::chmod((root_ / "theirs").c_str(), 0700), 0);
    ASSERT_EQ(::chown((root_ / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(makePrivateFolder(root_ / "theirs"), std::errc::permission_denied);
  }
}

TEST_F(PrivateStorage, ReplacesFilesAtomicallyWithMode0600) {
  ASSERT_FALSE(makePrivateFolder(root_ / "d"));
  ASSERT_FALSE(replacePrivateFile(root_ / "d", "key", "one"));
  ASSERT_FALSE(replacePrivateFile(root_ / "d", "key", "two"));
  std::string text;
  ASSERT_FALSE(readPrivateFile(root_ / "d" / "key", text));
  EXPECT_EQ(text, "two");
  EXPECT_EQ(modeOf(root_ / "d" / "key"), 0600u);
  // Nothing but the file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "d"), fs::directory_iterator()), 1);
}

TEST_F(PrivateStorage, AStaleNamedTemporaryIsNeverFollowedOrReused) {
  ASSERT_FALSE(makePrivateFolder(root_ / "d"));
  const fs::path victim = root_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, root_ / "d" / "key.tmp.1");
  EXPECT_TRUE(replacePrivateFile(root_ / "d", "key", "secret", "key.tmp.1"));
  std::string text;
  std::ifstream(victim) >> text;
  EXPECT_EQ(text, "keep");
  EXPECT_FALSE(fs::exists(root_ / "d" / "key"));
}

TEST_F(PrivateStorage, ReadTellsMissingFromRefusedAndTightensReadableFiles) {
  ASSERT_FALSE(makePrivateFolder(root_ / "d"));
  std::string text;
  EXPECT_EQ(readPrivateFile(root_ / "d" / "none", text), std::errc::no_such_file_or_directory);

  const fs::path trust = root_ / "d" / "trusted";
  std::ofstream(trust) << "peer";
  ASSERT_EQ(::chmod(trust.c_str(), 0620), 0);
  EXPECT_EQ(readPrivateFile(trust, text), std::errc::permission_denied);
  EXPECT_TRUE(text.empty());

  ASSERT_EQ(::chmod(trust.c_str(), 0644), 0);
  EXPECT_FALSE(readPrivateFile(trust, text));
  EXPECT_EQ(text, "peer");
  EXPECT_EQ(modeOf(trust), 0600u);

  fs::create_symlink(trust, root_ / "d" / "alias");
  EXPECT_EQ(readPrivateFile(root_ / "d" / "alias", text), std::errc::permission_denied);
}

TEST_F(PrivateStorage, RefusesNamesThatLeaveTheFolder) {
  ASSERT_FALSE(makePrivateFolder(root_ / "d"));
  EXPECT_EQ(replacePrivateFile(root_ / "d", "../escape", "x"), std::errc::invalid_argument);
  EXPECT_EQ(replacePrivateFile(root_ / "d", "", "x"), std::errc::invalid_argument);
  EXPECT_FALSE(fs::exists(root_ / "escape"));
}

}  // namespace
}  // namespace qv::storage
