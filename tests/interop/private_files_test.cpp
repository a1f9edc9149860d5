// The identity and trust files of both programs planted so that others could change them: both refuse the
// same cases and leave them as they are, both take away what others may only read, with a log line each.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log/log.h"
#include "receiver/secure/sec_crypto.h"
#include "receiver/secure/sec_store.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_identity_store.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_file.h"

namespace {

namespace fs = std::filesystem;
using Key = std::array<std::uint8_t, 32>;

constexpr uid_t kOtherUser = 65534;
const Key kPeer = [] {
  Key key{};
  key.fill(0x5a);
  return key;
}();
const Key kIdentity = [] {
  Key key{};
  key.fill(0x21);
  return key;
}();

std::string hex(const Key& key) { return KZSecureCrypto::hexEncode(key); }

// What a program made of the folder: whether it trusts kPeer and the identity key it uses (empty when it
// refused to start).
struct Outcome {
  bool trusts_peer = false;
  std::string identity;
};

struct Program {
  const char* name;
  const char* identity_file;
  const char* trust_file;
  Outcome (*open)(const fs::path& folder);
};

const Program kPrograms[] = {
    {"sender", KZSecureIdentityStore::identityFileName, KZSecureIdentityStore::trustFileName,
     [](const fs::path& folder) {
       KZSecureIdentityStore store(folder);
       return Outcome{store.isTrusted(kPeer), hex(store.staticPrivateKey().rawRepresentation())};
     }},
    {"receiver", KX_SEC_IDENTITY_FILE, KX_SEC_TRUST_FILE,
     [](const fs::path& folder) {
       kx_sec_store store;
       if (kx_sec_store_open(&store, folder.c_str()) != 0) return Outcome{};
       Key key{};
       std::copy(std::begin(store.private_key), std::end(store.private_key), key.begin());
       const Outcome outcome{kx_sec_store_is_trusted(&store, kPeer.data()) == 1, hex(key)};
       kx_sec_store_close(&store);
       return outcome;
     }},
};

enum class Planted { trust, identity };
enum class Expect { refused, tightened };

// Where a file of the table is planted: the folder, its path in the folder, and a place outside it.
struct Scene {
  fs::path folder;
  fs::path file;
  fs::path outside;
};

struct Case {
  const char* what;
  Planted planted;
  Expect expect;
  bool needs_root;
  // Plants the case; returns what it changed (the file or the folder).
  fs::path (*plant)(const Scene& scene);
};

void mode(const fs::path& path, mode_t bits) { ASSERT_EQ(::chmod(path.c_str(), bits), 0) << path; }
void owner(const fs::path& path) { ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path; }
template <mode_t Bits>
fs::path file_mode(const Scene& s) {
  mode(s.file, Bits);
  return s.file;
}
template <mode_t Bits>
fs::path folder_mode(const Scene& s) {
  mode(s.folder, Bits);
  return s.folder;
}
fs::path file_owner(const Scene& s) {
  owner(s.file);
  return s.file;
}
fs::path folder_owner(const Scene& s) {
  owner(s.folder);
  return s.folder;
}
fs::path link_outside(const Scene& s) {
  qvtest::write_file(s.outside, qvtest::read_file(s.file));
  mode(s.outside, 0600);
  if (::geteuid() == 0) owner(s.outside);
  fs::remove(s.file);
  fs::create_symlink(s.outside, s.file);
  return s.file;
}

const Case kCases[] = {
    {"trust list 0666", Planted::trust, Expect::refused, false, file_mode<0666>},
    {"trust list 0620", Planted::trust, Expect::refused, false, file_mode<0620>},
    {"trust list of another user", Planted::trust, Expect::refused, true, file_owner},
    {"trust list a link to another user's file", Planted::trust, Expect::refused, false, link_outside},
    {"folder 0777", Planted::trust, Expect::refused, false, folder_mode<0777>},
    {"folder of another user", Planted::trust, Expect::refused, true, folder_owner},
    {"identity key 0666", Planted::identity, Expect::refused, false, file_mode<0666>},
    {"identity key a link", Planted::identity, Expect::refused, false, link_outside},
    {"trust list 0644", Planted::trust, Expect::tightened, false, file_mode<0644>},
    {"folder 0755", Planted::trust, Expect::tightened, false, folder_mode<0755>},
    {"identity key 0644", Planted::identity, Expect::tightened, false, file_mode<0644>},
};

struct Snapshot {
  fs::file_type type;
  mode_t mode;
  uid_t owner;
  std::string text;

  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {fs::symlink_status(path).type(), st.st_mode & 07777, st.st_uid,
          S_ISDIR(st.st_mode) ? std::string() : qvtest::read_file(path)};
}

bool logged(const std::string& words, const fs::path& path) {
  for (const auto& entry : qv::log::recent()) {
    if (entry.message.find(words) != std::string::npos && entry.message.find(path.string()) != std::string::npos)
      return true;
  }
  return false;
}

TEST(PrivateFiles, BothProgramsRefuseWhatOthersMayChangeAndTightenWhatTheyMayRead) {
  for (const Case& c : kCases) {
    if (c.needs_root && ::geteuid() != 0) {
      std::printf("skipping \"%s\": needs root to give a file to another user\n", c.what);
      continue;
    }
    for (const Program& program : kPrograms) {
      const std::string label = std::string(program.name) + ": " + c.what;
      qvtest::TempFolder root;
      const fs::path folder = root.path() / "store";
      const bool trust = c.planted == Planted::trust;
      const Scene scene{folder, folder / (trust ? program.trust_file : program.identity_file), root.path() / "outside"};
      qvtest::write_file(scene.file, (trust ? hex(kPeer) : hex(kIdentity)) + "\n");
      mode(folder, 0700);
      mode(scene.file, 0600);
      const fs::path changed = c.plant(scene);
      const Snapshot before = snapshot(changed);
      qv::log::clearRing();

      const Outcome outcome = program.open(folder);

      const bool refused = c.expect == Expect::refused;
      const bool used = trust ? outcome.trusts_peer : outcome.identity == hex(kIdentity);
      EXPECT_EQ(used, !refused) << label;
      if (refused) {
        EXPECT_EQ(snapshot(changed), before) << label << ": left as it is";
        EXPECT_TRUE(logged("refusing", changed)) << label;
      } else {
        EXPECT_EQ(snapshot(changed).mode, fs::is_directory(changed) ? 0700u : 0600u) << label;
        EXPECT_TRUE(logged("private", changed)) << label;
      }
    }
  }
}

}  // namespace
