#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/log/log.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_data_folder.h"
#include "sender/link/secure/secure_identity_store.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string key(char digit) { return std::string(64, digit); }
Bytes keyBytes(std::uint8_t value) { return Bytes(32, value); }

class IdentityStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-identity-XXXXXX";
    root_ = ::mkdtemp(pattern);
    folder_ = root_ / "data" / "Quorvastine";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path identityFile() const { return folder_ / KZSecureIdentityStore::identityFileName; }
  fs::path trustFile() const { return folder_ / KZSecureIdentityStore::trustFileName; }
  void makeFolder() { fs::create_directories(folder_); }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const auto name = entry.path().filename().string();
      if (name != KZSecureIdentityStore::identityFileName && name != KZSecureIdentityStore::trustFileName) {
        names.push_back(name);
      }
    }
    return names;
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(IdentityStoreTest, FirstUseCreatesFolderAndPrivateKeyFileOnly) {
  const mode_t previous = ::umask(0);
  KZSecureIdentityStore store(folder_);
  const auto keyPublic = store.staticPrivateKey().publicKey();
  ::umask(previous);

  EXPECT_EQ(modeOf(folder_), 0700u);
  EXPECT_EQ(modeOf(folder_.parent_path()), 0700u);
  const std::string text = readFile(identityFile());
  ASSERT_EQ(text.size(), 65u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 64).find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(modeOf(identityFile()), 0600u);
  EXPECT_FALSE(fs::exists(trustFile()));
  EXPECT_TRUE(leftovers().empty());

  KZSecureIdentityStore again(folder_);
  EXPECT_EQ(again.staticPrivateKey().publicKey(), keyPublic);
}

TEST_F(IdentityStoreTest, UpperCaseKeyWithCrLfIsAcceptedAndNotRewritten) {
  makeFolder();
  const auto original = KZX25519PrivateKey::generate();
  std::string upper = KZSecureCrypto::hexEncode(original.rawRepresentation());
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  writeFile(identityFile(), upper + "\r\n");

  KZSecureIdentityStore store(folder_);
  EXPECT_EQ(store.staticPrivateKey().publicKey(), original.publicKey());
  EXPECT_EQ(readFile(identityFile()), upper + "\r\n");
}

TEST_F(IdentityStoreTest, UnusableKeyFileIsReplacedByANewIdentity) {
  for (const std::string& content : {std::string(62, 'a') + "\n", std::string(63, 'a') + "x\n", std::string(""),
                                     std::string(66, 'b') + "\n"}) {
    makeFolder();
    writeFile(identityFile(), content);
    KZSecureIdentityStore store(folder_);
    const auto publicKey = store.staticPrivateKey().publicKey();
    const std::string text = readFile(identityFile());
    ASSERT_EQ(text.size(), 65u) << content;
    auto raw = KZSecureCrypto::hexDecode(text.substr(0, 64));
    EXPECT_EQ(KZX25519PrivateKey::fromRawRepresentation(*raw)->publicKey(), publicKey);
    EXPECT_EQ(modeOf(identityFile()), 0600u);
    fs::remove_all(folder_);
  }
}

// Paired receivers know the old identity: its file is kept beside the new one, and the change is said once.
TEST_F(IdentityStoreTest, InvalidKeyFileIsKeptBesideItsReplacementAndReported) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"truncated", std::string(40, 'a') + "\n", "was cut short"},
      {"garbage", "-----BEGIN nothing-----\n" + key('z') + "\n", "held no key"},
      {"empty", "", "was empty"},
  };
  const std::regex keptName(std::string(KZSecureIdentityStore::identityFileName) + "\\.invalid-[0-9]{8}T[0-9]{6}Z");
  for (const auto& c : cases) {
    makeFolder();
    writeFile(identityFile(), c.text);
    qv::log::clearRing();
    KZSecureIdentityStore store(folder_);
    EXPECT_EQ(store.identityReplacement(), std::optional<std::string>(c.reason)) << c.what;
    const auto publicKey = store.staticPrivateKey().publicKey();
    auto raw = KZSecureCrypto::hexDecode(readFile(identityFile()).substr(0, 64));
    ASSERT_TRUE(raw) << c.what;
    EXPECT_EQ(KZX25519PrivateKey::fromRawRepresentation(*raw)->publicKey(), publicKey) << c.what;

    const auto kept = leftovers();
    ASSERT_EQ(kept.size(), 1u) << c.what;
    EXPECT_TRUE(std::regex_match(kept[0], keptName)) << kept[0];
    EXPECT_EQ(readFile(folder_ / kept[0]), c.text) << c.what;
    EXPECT_EQ(modeOf(folder_ / kept[0]), 0600u) << c.what;
    std::vector<std::string> said;
    for (const auto& entry : qv::log::recent()) {
      if (entry.message.find("identity changed") != std::string::npos) said.push_back(entry.message);
    }
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(std::string("the identity key ") + c.reason), std::string::npos) << said[0];
    EXPECT_NE(said[0].find(kept[0]), std::string::npos) << said[0];

    EXPECT_EQ(KZSecureIdentityStore(folder_).identityReplacement(), std::nullopt) << c.what << ": the new key is kept";
    fs::remove_all(folder_);
  }
}

TEST_F(IdentityStoreTest, TrustFileLoadsDistinctSixtyFourCharacterKeysInLowerCase) {
  makeFolder();
  std::string upperB = key('B');
  writeFile(trustFile(), "\n\n  " + key('a') + "\r\n" + upperB + "\n" + std::string(63, 'c') + "\n" + key('a') +
                             "\v" + key('d') + "\xE2\x80\xA8" + key('e') + "\t\n");
  KZSecureIdentityStore store(folder_);
  EXPECT_TRUE(store.isTrusted(keyBytes(0xaa)));
  EXPECT_TRUE(store.isTrusted(keyBytes(0xbb)));
  EXPECT_TRUE(store.isTrusted(keyBytes(0xdd)));
  EXPECT_TRUE(store.isTrusted(keyBytes(0xee)));
  EXPECT_FALSE(store.isTrusted(keyBytes(0xcc)));

  store.trust(keyBytes(0x11));
  EXPECT_EQ(readFile(trustFile()),
            key('1') + "\n" + key('a') + "\n" + key('b') + "\n" + key('d') + "\n" + key('e') + "\n");
  EXPECT_EQ(modeOf(trustFile()), 0600u);
}

TEST_F(IdentityStoreTest, TrustingAKnownKeyWritesNothing) {
  makeFolder();
  writeFile(trustFile(), key('a') + "\n");
  KZSecureIdentityStore store(folder_);
  ASSERT_TRUE(store.isTrusted(keyBytes(0xaa)));
  fs::remove(trustFile());
  store.trust(keyBytes(0xaa));
  EXPECT_FALSE(fs::exists(trustFile()));
}

TEST_F(IdentityStoreTest, NewTrustRewritesTheWholeInMemoryListSorted) {
  KZSecureIdentityStore store(folder_);
  store.trust(keyBytes(0xcc));
  store.trust(keyBytes(0x01));
  std::string ones;
  for (int i = 0; i < 32; ++i) ones += "01";
  EXPECT_EQ(readFile(trustFile()), ones + "\n" + key('c') + "\n");
  // A file deleted while the process runs comes back whole with the next new key.
  fs::remove(trustFile());
  store.trust(keyBytes(0xff));
  EXPECT_EQ(readFile(trustFile()).size(), 3u * 65u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(IdentityStoreTest, FailedTrustWriteThrowsAndTrustsNothing) {
  makeFolder();
  fs::create_directory(trustFile());  // renaming a file over a directory fails
  KZSecureIdentityStore store(folder_);
  EXPECT_THROW(store.trust(keyBytes(0x42)), std::system_error);
  EXPECT_FALSE(store.isTrusted(keyBytes(0x42)));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(IdentityStoreTest, SenderPresenceIdIsTheFirstSixteenHexOfThePublicKey) {
  KZSecureIdentityStore store(folder_);
  const std::string id = store.senderPresenceID();
  ASSERT_EQ(id.size(), 16u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id, KZSecureCrypto::hexEncode(store.staticPrivateKey().publicKey()).substr(0, 16));
  EXPECT_EQ(KZSecureIdentityStore(folder_).senderPresenceID(), id);
}

TEST_F(IdentityStoreTest, FolderOwnedByAnotherUserIsNeitherReadNorWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  makeFolder();
  writeFile(trustFile(), key('a') + "\n");
  ASSERT_EQ(::chown(folder_.c_str(), 4242, 4242), 0);
  KZSecureIdentityStore store(folder_);
  EXPECT_FALSE(store.isTrusted(keyBytes(0xaa)));
  store.staticPrivateKey();
  EXPECT_FALSE(fs::exists(identityFile()));
  EXPECT_THROW(store.trust(keyBytes(0x42)), std::system_error);
  EXPECT_EQ(readFile(trustFile()), key('a') + "\n");
}

TEST_F(IdentityStoreTest, AReadableFolderIsMadePrivateAndOneOthersMayWriteIsRefused) {
  const struct {
    fs::perms mode;
    bool usable;
  } cases[] = {{fs::perms(0755), true}, {fs::perms(0777), false}, {fs::perms(0730), false}};
  for (const auto& c : cases) {
    makeFolder();
    fs::permissions(folder_, c.mode);
    KZSecureIdentityStore store(folder_);
    store.staticPrivateKey();
    EXPECT_EQ(fs::exists(identityFile()), c.usable) << std::oct << int(c.mode);
    if (c.usable) {
      EXPECT_EQ(modeOf(folder_), 0700u);
      EXPECT_NO_THROW(store.trust(keyBytes(0x42)));
    } else {
      EXPECT_EQ(modeOf(folder_), unsigned(c.mode));
      EXPECT_THROW(store.trust(keyBytes(0x42)), std::system_error);
    }
    fs::remove_all(folder_);
  }
}

TEST_F(IdentityStoreTest, ATrustFileOthersMayWriteIsNotBelieved) {
  makeFolder();
  writeFile(trustFile(), key('a') + "\n");
  fs::permissions(trustFile(), fs::perms(0620));
  KZSecureIdentityStore store(folder_);
  EXPECT_FALSE(store.isTrusted(keyBytes(0xaa)));
}

// Only a missing or invalid key is replaced: a key file that cannot be read is left for the user to mend.
TEST_F(IdentityStoreTest, AKeyFileThatCannotBeReadIsLeftAlone) {
  makeFolder();
  const auto original = KZX25519PrivateKey::generate();
  const std::string text = KZSecureCrypto::hexEncode(original.rawRepresentation()) + "\n";
  writeFile(identityFile(), text);
  fs::permissions(identityFile(), fs::perms(0660));
  KZSecureIdentityStore store(folder_);
  EXPECT_NE(store.staticPrivateKey().publicKey(), original.publicKey());
  EXPECT_EQ(readFile(identityFile()), text);
  EXPECT_EQ(modeOf(identityFile()), 0660u);
}

TEST_F(IdentityStoreTest, FolderThatIsAFileIsRefused) {
  fs::create_directories(folder_.parent_path());
  writeFile(folder_, "not a folder");
  KZSecureIdentityStore store(folder_);
  EXPECT_EQ(store.staticPrivateKey().publicKey().size(), 32u);
  EXPECT_THROW(store.trust(keyBytes(0x42)), std::system_error);
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SecureDataFolder, DefaultFolderFollowsXdgThenHomeThenPasswordDatabase) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(KZSecureDataFolder::defaultDirectory(), fs::path("/srv/data/Quorvastine"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(KZSecureDataFolder::defaultDirectory(), fs::path("/home/someone/.local/share/Quorvastine"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    const auto folder = KZSecureDataFolder::defaultDirectory();
    ASSERT_TRUE(folder.has_value());
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), "Quorvastine");
    EXPECT_EQ(folder->string().rfind("/tmp", 0), std::string::npos);
  }
}

}  // namespace
