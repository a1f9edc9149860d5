// settings.json, its one-time copy, the receiver ID, the folders and the command line.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/defaults/defaults.h"
#include "receiver/app/prefs.h"
#include "receiver/app/settings.h"
#include "receiver/app/startup.h"
#include "receiver/storage/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace {

namespace fs = std::filesystem;

using qvtest::read_file;
using qvtest::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string language_in(const fs::path& folder) {
  char language[8];
  kx_settings_read_language(folder.string(), language, sizeof language);
  return language;
}

class ReceiverSettings : public ::testing::Test {
 protected:
  fs::path current() const { return folder.path() / "Quorvastine Receiver"; }
  fs::path old() const { return folder.path() / "Mirelkant Receiver"; }
  qvtest::TempFolder folder;
};

TEST_F(ReceiverSettings, OldSettingsAreCopiedOnceAndTheCopyIsReadLater) {
  write_file(old() / "settings.json", "{\n  \"language\": \"de\"\n}\n");
  ASSERT_EQ(kx_settings_migrate(current().string(), old().string()), 0);
  EXPECT_EQ(read_file(current() / "settings.json"), read_file(old() / "settings.json"));
  EXPECT_EQ(mode_of(current() / "settings.json"), 0600u);
  EXPECT_EQ(language_in(current()), "de");

  write_file(old() / "settings.json", "{\"language\":\"ja\"}");
  ASSERT_EQ(kx_settings_migrate(current().string(), old().string()), 0);
  EXPECT_EQ(language_in(current()), "de") << "copied once";
  EXPECT_TRUE(fs::exists(old() / "settings.json")) << "the old file stays";
}

TEST_F(ReceiverSettings, OnlyAcceptedLanguagesAreRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"language\":\"fr\"}", "fr"}, {"{\"language\":\"auto\"}", "auto"}, {"{\"language\":\"es\"}", "auto"},
      {"{\"language\":\"french\"}", "auto"}, {"{\"language\":3}", "auto"}, {"not json", "auto"}, {"", "auto"},
  };
  for (const auto& [text, expected] : cases) {
    write_file(current() / "settings.json", text);
    EXPECT_EQ(language_in(current()), expected) << text;
  }
  fs::remove(current() / "settings.json");
  EXPECT_EQ(language_in(current()), "auto");
}

// A settings file that others may write, or that is a link, is not read and left as it is.
TEST_F(ReceiverSettings, OnlyAPrivateSettingsFileIsRead) {
  const fs::path file = current() / "settings.json";
  const struct {
    const char* what;
    fs::perms mode;
    bool link;
    const char* language;
    mode_t mode_after;
  } cases[] = {
      {"0600", fs::perms(0600), false, "de", 0600},
      {"0644", fs::perms(0644), false, "de", 0600},
      {"0666", fs::perms(0666), false, "auto", 0666},
      {"0620", fs::perms(0620), false, "auto", 0620},
      {"a link", fs::perms(0600), true, "auto", 0777},
  };
  for (const auto& c : cases) {
    fs::remove_all(current());
    const fs::path written = c.link ? folder.path() / "elsewhere.json" : file;
    write_file(written, "{\"language\":\"de\"}");
    fs::permissions(written, c.mode);
    if (c.link) {
      fs::create_directories(current());
      fs::create_symlink(written, file);
    }
    EXPECT_EQ(language_in(current()), c.language) << c.what;
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.mode_after) << c.what;
  }
}

TEST_F(ReceiverSettings, LanguageCycleAndTheWrittenFile) {
  std::string language = "auto";
  std::string seen;
  for (int i = 0; i < 8; ++i) {
    language = kx_settings_next_language(language.c_str());
    seen += language + " ";
  }
  EXPECT_EQ(seen, "it en de fr zh ja ko auto ");
  EXPECT_STREQ(kx_settings_next_language("xx"), "auto");

  ASSERT_EQ(kx_settings_write_language(current().string(), "zh"), 0);
  EXPECT_EQ(read_file(current() / "settings.json"), "{\n  \"language\": \"zh\"\n}\n");
}

TEST_F(ReceiverSettings, ReceiverIdIsKeptCanonicalOrReplacedAndStored) {
  qv::defaults::Domain domain(KX_PREFS_DOMAIN, folder.path() / "config");
  char id[64];
  domain.set(KX_PREFS_RECEIVER_ID, std::string("0f8fad5b-d9cb-469f-a165-70867728950e"));
  ASSERT_EQ(kx_prefs_receiver_id(domain, id, sizeof id), 0);
  EXPECT_STREQ(id, "0F8FAD5B-D9CB-469F-A165-70867728950E");

  for (const char* bad : {"0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bxd9cb-469f-a165-70867728950e"}) {
    domain.set(KX_PREFS_RECEIVER_ID, std::string(bad));
    ASSERT_EQ(kx_prefs_receiver_id(domain, id, sizeof id), 0);
    EXPECT_EQ(std::strlen(id), 36u);
    EXPECT_NE(std::string(id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    qv::defaults::Domain reread(KX_PREFS_DOMAIN, folder.path() / "config");
    EXPECT_EQ(reread.string(KX_PREFS_RECEIVER_ID), std::string(id));
  }
}

TEST_F(ReceiverSettings, DataFolderComesFromXdgThenHomeThenPasswordDatabase) {
  const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  std::string out;
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  ASSERT_EQ(kx_paths_data_home(out), 0);
  EXPECT_EQ(out, "/srv/data");
  setenv("XDG_DATA_HOME", "relative/data", 1);
  setenv("HOME", "/home/someone", 1);
  ASSERT_EQ(kx_paths_data_home(out), 0);
  EXPECT_EQ(out, "/home/someone/.local/share");
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  ASSERT_EQ(kx_paths_data_home(out), 0);
  EXPECT_EQ(out.rfind('/', 0), 0u);
  EXPECT_EQ(out.find("/tmp"), std::string::npos);
  EXPECT_NE(out.find("/.local/share"), std::string::npos);
  if (!saved_home.empty()) setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(ReceiverSettings, PrivateFolderIsCreated0700AndAnotherUsersIsRefused) {
  const fs::path made = folder.path() / "x" / "y";
  ASSERT_EQ(kx_paths_make_private_folder(made.string()), 0);
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  write_file(folder.path() / "file", "x");
  EXPECT_EQ(kx_paths_make_private_folder((folder.path() / "file").string()), -1);
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  ASSERT_EQ(chown(made.c_str(), 65534, 65534), 0);
  EXPECT_EQ(kx_paths_make_private_folder(made.string()), -1);
}

TEST(ReceiverOptions, CommandLineIsScannedLeftToRight) {
  const char* args[] = {"quorvastine-receiver", "--windowed", "--sec-dir", "/s", "--port", "6000"};
  const kx_options o = kx_startup_parse_options(6, const_cast<char**>(args));
  EXPECT_FALSE(o.fullscreen);
  EXPECT_STREQ(o.sec_dir, "/s");
  EXPECT_EQ(o.port, 6000);
  EXPECT_FALSE(o.permission_status);
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.error, "");

  const char* status[] = {"quorvastine-receiver", "--permission-status", "--bogus"};
  EXPECT_TRUE(kx_startup_parse_options(3, const_cast<char**>(status)).permission_status);
  const char* help[] = {"quorvastine-receiver", "--windowed", "--help", "--bogus"};
  EXPECT_TRUE(kx_startup_parse_options(4, const_cast<char**>(help)).help);
}

// A command line the receiver cannot follow is refused before anything opens, never half-followed.
TEST(ReceiverOptions, UnusableCommandLinesSayWhy) {
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--windowed", "--port", "70000"}, "bad port 70000"},
      {{"--port", "12x"}, "bad port 12x"},
      {{"--port"}, "missing value for --port"},
      {{"--sec-dir"}, "missing value for --sec-dir"},
      {{"windowed"}, "unknown option windowed"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"quorvastine-receiver"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(kx_startup_parse_options(static_cast<int>(argv.size()), const_cast<char**>(argv.data())).error,
              c.error);
  }
}

}  // namespace
