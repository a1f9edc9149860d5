// The secure-channel primitives against the Wycheproof vectors in tests/data/wycheproof.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sender/link/secure/secure_aead.h"
#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_library_error.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

json loadVectors(const char* name) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/wycheproof/" + name);
  EXPECT_TRUE(in.good()) << name;
  return json::parse(in);
}

Bytes hex(const json& value) { return KZSecureCrypto::hexDecode(value.get<std::string>()).value(); }

std::string label(const json& test) {
  return "tcId " + std::to_string(test["tcId"].get<int>()) + " (" + test["comment"].get<std::string>() + ")";
}

bool allZero(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Valid cases must agree. "Acceptable" cases are decided by our low-order rule: a point it refuses must
// fail with authenticationFailed; every other point must give the listed secret. Every point whose
// secret is all zeros has to be among the refused ones.
TEST(Wycheproof, X25519) {
  const json vectors = loadVectors("x25519_test.json");
  int refused = 0;
  int computed = 0;
  for (const auto& group : vectors["testGroups"]) {
    for (const auto& test : group["tests"]) {
      const Bytes publicKey = hex(test["public"]);
      const Bytes shared = hex(test["shared"]);
      const std::string result = test["result"];
      auto privateKey = KZX25519PrivateKey::fromRawRepresentation(hex(test["private"]));
      ASSERT_TRUE(privateKey.has_value()) << label(test);
      if (KZSecureCrypto::isLowOrderX25519Point(publicKey)) {
        EXPECT_EQ(result, "acceptable") << label(test);
        try {
          KZSecureCrypto::x25519(*privateKey, publicKey);
          ADD_FAILURE() << "accepted " << label(test);
        } catch (const KZSecureError& e) {
          EXPECT_EQ(e.code(), KZSecureError::Code::authenticationFailed) << label(test);
        }
        ++refused;
        continue;
      }
      EXPECT_FALSE(allZero(shared)) << "zero secret not refused: " << label(test);
      auto secret = KZSecureCrypto::x25519(*privateKey, publicKey);
      EXPECT_EQ(Bytes(secret.begin(), secret.end()), shared) << label(test);
      ++computed;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(computed, 400);
}

// Through the same sealing and opening calls as the envelope. Only 96-bit nonces can occur there; the
// groups with other nonce sizes hold invalid cases only.
TEST(Wycheproof, ChaCha20Poly1305) {
  const json vectors = loadVectors("chacha20_poly1305_test.json");
  int checked = 0;
  for (const auto& group : vectors["testGroups"]) {
    if (group["ivSize"].get<int>() != 96 || group["keySize"].get<int>() != 256 ||
        group["tagSize"].get<int>() != 128) {
      for (const auto& test : group["tests"]) EXPECT_EQ(test["result"], "invalid") << label(test);
      continue;
    }
    for (const auto& test : group["tests"]) {
      const Bytes key = hex(test["key"]);
      const Bytes nonce = hex(test["iv"]);
      const Bytes aad = hex(test["aad"]);
      const Bytes msg = hex(test["msg"]);
      const Bytes ct = hex(test["ct"]);
      const Bytes tag = hex(test["tag"]);
      const bool valid = test["result"] == "valid";
      std::span<const std::uint8_t, 32> keySpan(key.data(), 32);
      std::span<const std::uint8_t, 12> nonceSpan(nonce.data(), 12);

      Bytes opened(ct.size());
      const bool verified =
          KZSecureAead::open(keySpan, nonceSpan, aad, ct, std::span<const std::uint8_t, 16>(tag.data(), 16),
                             opened.data());
      EXPECT_EQ(verified, valid) << label(test);
      if (valid) {
        EXPECT_EQ(opened, msg) << label(test);
        Bytes sealed(msg.size());
        Bytes sealedTag(16);
        KZSecureAead::seal(keySpan, nonceSpan, aad, msg, sealed.data(), std::span<std::uint8_t, 16>(sealedTag));
        EXPECT_EQ(sealed, ct) << label(test);
        EXPECT_EQ(sealedTag, tag) << label(test);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 250);
}

TEST(Wycheproof, HkdfSha256) {
  const json vectors = loadVectors("hkdf_sha256_test.json");
  for (const auto& group : vectors["testGroups"]) {
    for (const auto& test : group["tests"]) {
      const Bytes ikm = hex(test["ikm"]);
      const Bytes salt = hex(test["salt"]);
      const Bytes info = hex(test["info"]);
      const std::string infoText(info.begin(), info.end());
      const auto size = test["size"].get<std::size_t>();
      if (test["result"] == "valid") {
        EXPECT_EQ(KZSecureCrypto::hkdfSHA256(ikm, salt, infoText, size), hex(test["okm"])) << label(test);
      } else {
        EXPECT_THROW(KZSecureCrypto::hkdfSHA256(ikm, salt, infoText, size), KZSecureLibraryError) << label(test);
      }
    }
  }
}

// Truncated tags compare on their prefix, as a verifier of such a tag would.
TEST(Wycheproof, HmacSha256) {
  const json vectors = loadVectors("hmac_sha256_test.json");
  for (const auto& group : vectors["testGroups"]) {
    const auto tagBytes = group["tagSize"].get<std::size_t>() / 8;
    for (const auto& test : group["tests"]) {
      const auto mac = KZSecureCrypto::hmacSHA256(hex(test["key"]), hex(test["msg"]));
      const Bytes expected = hex(test["tag"]);
      const bool match = expected.size() == tagBytes &&
                         KZSecureCrypto::constantTimeEqual(std::span(mac).first(tagBytes), expected);
      EXPECT_EQ(match, test["result"] == "valid") << label(test);
    }
  }
}

}  // namespace
