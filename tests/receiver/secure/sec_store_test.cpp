// The identity and trust files: their bytes, their modes, and what loading accepts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "receiver/secure/sec_crypto.h"
#include "receiver/secure/sec_store.h"
#include "receiver/storage/atomic_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace {

namespace fs = std::filesystem;

using qvtest::read_file;
using qvtest::write_file;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string hex_of(const std::uint8_t key[32]) {
  char text[65];
  kx_sec_crypto_hex_encode(key, 32, text);
  return text;
}

// Files that exist but cannot be read as files.
const struct {
  const char* what;
  void (*make)(const fs::path&);
} kUnreadableFiles[] = {
    {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
};

class SecStore : public ::testing::Test {
 protected:
  fs::path dir() const { return folder.path() / "a" / "b"; }
  qvtest::TempFolder folder;
  kx_sec_store store;
};

TEST_F(SecStore, CreatesPrivateFolderAndIdentityFile) {
  const mode_t old_mask = umask(022);
  ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0);
  umask(old_mask);
  EXPECT_EQ(mode_of(dir()), 0700u);
  const fs::path key_file = dir() / KX_SEC_IDENTITY_FILE;
  EXPECT_EQ(mode_of(key_file), 0600u);
  const std::string text = read_file(key_file);
  ASSERT_EQ(text.size(), 65u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 64), hex_of(store.private_key));
  std::uint8_t expected_public[32];
  kx_sec_crypto_x25519_base(expected_public, store.private_key);
  EXPECT_EQ(hex_of(store.public_key), hex_of(expected_public));

  // The same key comes back on the next open.
  const std::string public_hex = hex_of(store.public_key);
  kx_sec_store_close(&store);
  ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0);
  EXPECT_EQ(hex_of(store.public_key), public_hex);
  kx_sec_store_close(&store);
}

TEST_F(SecStore, ShortIdentityFileIsReplacedWithMode0600) {
  fs::create_directories(dir());
  write_file(dir() / KX_SEC_IDENTITY_FILE, std::string(63, 'a') + "\n");
  fs::permissions(dir() / KX_SEC_IDENTITY_FILE, fs::perms(0644));
  ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0);
  const std::string text = read_file(dir() / KX_SEC_IDENTITY_FILE);
  EXPECT_EQ(text.size(), 65u);
  EXPECT_NE(text.substr(0, 63), std::string(63, 'a'));
  EXPECT_EQ(mode_of(dir() / KX_SEC_IDENTITY_FILE), 0600u);
  kx_sec_store_close(&store);
}

// Paired senders know the old identity: its file is kept beside the new one, and the change is said once.
TEST_F(SecStore, InvalidIdentityIsKeptBesideItsReplacementAndReported) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"truncated", std::string(40, 'a') + "\n", "was cut short"},
      {"garbage", "-----BEGIN nothing-----\n" + std::string(64, 'z') + "\n", "held no key"},
      {"empty", "", "was empty"},
  };
  const std::regex kept_name(std::string(KX_SEC_IDENTITY_FILE) + "\\.invalid-[0-9]{8}T[0-9]{6}Z");
  for (const auto& c : cases) {
    fs::remove_all(dir());
    fs::create_directories(dir());
    write_file(dir() / KX_SEC_IDENTITY_FILE, c.text);
    testing::internal::CaptureStderr();
    ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0) << c.what;
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(store.identity_replaced, nullptr) << c.what;
    EXPECT_STREQ(store.identity_replaced, c.reason) << c.what;
    EXPECT_EQ(read_file(dir() / KX_SEC_IDENTITY_FILE).substr(0, 64), hex_of(store.private_key)) << c.what;

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir())) {
      if (entry.path().filename() != KX_SEC_IDENTITY_FILE) kept.push_back(entry.path());
    }
    ASSERT_EQ(kept.size(), 1u) << c.what;
    EXPECT_TRUE(std::regex_match(kept[0].filename().string(), kept_name)) << kept[0];
    EXPECT_EQ(read_file(kept[0]), c.text) << c.what;
    EXPECT_EQ(mode_of(kept[0]), 0600u) << c.what;
    const std::string said = "identity changed: the identity key " + std::string(c.reason);
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_NE(log.find(kept[0].filename().string()), std::string::npos) << log;
    EXPECT_EQ(log.find("identity changed"), log.rfind("identity changed")) << "one line: " << log;
    kx_sec_store_close(&store);

    ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0) << c.what;
    EXPECT_EQ(store.identity_replaced, nullptr) << c.what << ": the new key is kept";
    kx_sec_store_close(&store);
  }
}

TEST_F(SecStore, IdentityThatCannotBeReadIsAnErrorAndLeftAlone) {
  const fs::path key_file = dir() / KX_SEC_IDENTITY_FILE;
  for (const auto& c : kUnreadableFiles) {
    fs::remove_all(dir());
    fs::create_directories(dir());
    c.make(key_file);
    const auto before = fs::symlink_status(key_file).type();
    EXPECT_EQ(kx_sec_store_open(&store, dir().c_str()), -1) << c.what;
    EXPECT_EQ(fs::symlink_status(key_file).type(), before) << c.what;
    EXPECT_EQ(hex_of(store.private_key), std::string(64, '0')) << c.what << ": no key material kept";
  }
}

TEST_F(SecStore, TrustFileLoadsOnlyValidDistinctKeysAndIsRewrittenExactly) {
  fs::create_directories(dir());
  const std::string a(64, 'a'), b = std::string(63, 'b') + "c";
  // Lines end at 127 characters; the tail of a longer one is not a line of its own.
  const std::string long_line = std::string(128, 'd') + std::string(64, 'c') + "\n";
  write_file(dir() / KX_SEC_TRUST_FILE, a + "\n" + a + "\r\n" + std::string(63, 'e') + "\n" + std::string(64, 'z') +
                                            "\n" + std::string(64, 'D') + std::string(64, 'f') + "\n" + b + "\n" + long_line);
  ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0);
  ASSERT_EQ(store.trusted.size(), 2u);
  EXPECT_EQ(hex_of(store.trusted[0].data()), a);
  EXPECT_EQ(hex_of(store.trusted[1].data()), b);

  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(kx_sec_store_trust_peer(&store, key), 0);
  EXPECT_EQ(kx_sec_store_trust_peer(&store, key), 0);
  EXPECT_EQ(read_file(dir() / KX_SEC_TRUST_FILE), a + "\n" + b + "\n" + hex_of(key) + "\n");
  EXPECT_EQ(mode_of(dir() / KX_SEC_TRUST_FILE), 0600u);
  EXPECT_EQ(kx_sec_store_is_trusted(&store, key), 1);
  EXPECT_EQ(kx_sec_store_has_prefix_hex(&store, "0001020304050607"), 1);
  EXPECT_EQ(kx_sec_store_has_prefix_hex(&store, "000102030405060"), 0);
  EXPECT_EQ(kx_sec_store_has_prefix_hex(&store, "0001020304050608"), 0);
  kx_sec_store_close(&store);
}

TEST_F(SecStore, TrustListThatCannotBeReadIsNeverOverwritten) {
  const fs::path trust_file = dir() / KX_SEC_TRUST_FILE;
  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(0x40 + i);
  for (const auto& c : kUnreadableFiles) {
    fs::remove_all(dir());
    fs::create_directories(dir());
    c.make(trust_file);
    const auto before = fs::symlink_status(trust_file).type();
    ASSERT_EQ(kx_sec_store_open(&store, dir().c_str()), 0) << c.what;
    EXPECT_EQ(kx_sec_store_trust_peer(&store, key), -1) << c.what;
    EXPECT_EQ(kx_sec_store_is_trusted(&store, key), 1) << c.what << ": trusted for this run";
    EXPECT_EQ(fs::symlink_status(trust_file).type(), before) << c.what;
    kx_sec_store_close(&store);
  }
}

TEST_F(SecStore, AtomicWriteNeverFollowsALinkAndLeavesNoTemporaryFile) {
  fs::create_directories(dir());
  const fs::path target = dir() / "file";
  const fs::path victim = folder.path() / "victim";
  write_file(victim, "keep");
  const fs::path tmp = target.string() + ".tmp." + std::to_string(getpid());
  fs::create_symlink(victim, tmp);
  ASSERT_EQ(write_file_atomic_0600(target.c_str(), "new\n", 4), 0);
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(read_file(target), "new\n");
  // The planted link is not ours: it stays as it was, and nothing else is left beside the file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(tmp)));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 2);

  fs::create_directory(dir() / "occupied");
  EXPECT_EQ(write_file_atomic_0600((dir() / "occupied").c_str(), "x", 1), -1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 3);
}

TEST_F(SecStore, RefusesAFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  fs::create_directories(dir());
  ASSERT_EQ(chown(dir().c_str(), 65534, 65534), 0);
  EXPECT_EQ(kx_sec_store_open(&store, dir().c_str()), -1);
  EXPECT_FALSE(fs::exists(dir() / KX_SEC_IDENTITY_FILE));
}

}  // namespace
