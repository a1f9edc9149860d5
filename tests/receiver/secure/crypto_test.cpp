// The receiver's primitives against the Wycheproof vectors, and the protocol's own derivations.

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "receiver/secure/sec_crypto.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

nlohmann::json load_vectors(const char* name) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/wycheproof/" + name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

Bytes hex(const std::string& text) {
  Bytes out(text.size() / 2);
  EXPECT_EQ(kx_sec_crypto_hex_decode(text.data(), text.size(), out.data(), out.size()), 0) << text;
  return out;
}

class ReceiverCrypto : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kx_sec_crypto_init(), 0); }
};

TEST_F(ReceiverCrypto, HmacSha256MatchesWycheproof) {
  int checked = 0;
  const nlohmann::json vectors = load_vectors("hmac_sha256_test.json");
  for (const auto& group : vectors["testGroups"]) {
    const std::size_t tag_bytes = group["tagSize"].get<std::size_t>() / 8;
    for (const auto& t : group["tests"]) {
      const Bytes key = hex(t["key"]), msg = hex(t["msg"]), tag = hex(t["tag"]);
      std::uint8_t out[32];
      hmac_sha256(key.data(), key.size(), msg.data(), msg.size(), out);
      const bool equal = tag.size() == tag_bytes && std::equal(tag.begin(), tag.end(), out);
      EXPECT_EQ(equal, t["result"] == "valid") << "tcId " << t["tcId"];
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST_F(ReceiverCrypto, HkdfSha256MatchesWycheproof) {
  const nlohmann::json vectors = load_vectors("hkdf_sha256_test.json");
  for (const auto& group : vectors["testGroups"]) {
    for (const auto& t : group["tests"]) {
      const Bytes ikm = hex(t["ikm"]), salt = hex(t["salt"]), info = hex(t["info"]);
      const std::size_t size = t["size"];
      Bytes out(size + 1);
      const int rc = kx_sec_crypto_hkdf_sha256(salt.data(), salt.size(), ikm.data(), ikm.size(), info.data(), info.size(),
                                        out.data(), size);
      if (t["result"] == "valid") {
        ASSERT_EQ(rc, 0) << "tcId " << t["tcId"];
        out.resize(size);
        EXPECT_EQ(out, hex(t["okm"])) << "tcId " << t["tcId"];
      } else {
        EXPECT_EQ(rc, -1) << "tcId " << t["tcId"];
      }
    }
  }
  std::uint8_t one = 0;
  EXPECT_EQ(kx_sec_crypto_hkdf_sha256(nullptr, 0, &one, 1, nullptr, 0, &one, 0), -1);
  EXPECT_EQ(kx_sec_crypto_hkdf_sha256(nullptr, 0, &one, 1, nullptr, 0, nullptr, 32), -1);
}

TEST_F(ReceiverCrypto, X25519MatchesWycheproof) {
  const nlohmann::json vectors = load_vectors("x25519_test.json");
  for (const auto& group : vectors["testGroups"]) {
    for (const auto& t : group["tests"]) {
      const Bytes pub = hex(t["public"]), priv = hex(t["private"]), shared = hex(t["shared"]);
      std::uint8_t out[32];
      const int rc = kx_sec_crypto_x25519(out, priv.data(), pub.data());
      const bool zero_result = std::all_of(shared.begin(), shared.end(), [](std::uint8_t b) { return b == 0; });
      if (zero_result) {
        EXPECT_EQ(rc, -1) << "tcId " << t["tcId"] << ": a low-order result must be refused";
      } else if (t["result"] == "valid") {
        ASSERT_EQ(rc, 0) << "tcId " << t["tcId"];
        EXPECT_EQ(Bytes(out, out + 32), shared) << "tcId " << t["tcId"];
      } else if (rc == 0) {
        EXPECT_EQ(Bytes(out, out + 32), shared) << "tcId " << t["tcId"];
      }
    }
  }
}

TEST_F(ReceiverCrypto, ChaCha20Poly1305MatchesWycheproof) {
  int checked = 0;
  const nlohmann::json vectors = load_vectors("chacha20_poly1305_test.json");
  for (const auto& group : vectors["testGroups"]) {
    if (group["ivSize"] != 96) continue;  // the envelope nonce is always 12 bytes
    for (const auto& t : group["tests"]) {
      const Bytes key = hex(t["key"]), iv = hex(t["iv"]), aad = hex(t["aad"]), msg = hex(t["msg"]);
      Bytes sealed = hex(t["ct"]);
      const Bytes tag = hex(t["tag"]);
      sealed.insert(sealed.end(), tag.begin(), tag.end());
      Bytes opened(sealed.size());
      const int rc = kx_sec_crypto_aead_open(key.data(), iv.data(), aad.data(), aad.size(), sealed.data(), sealed.size(),
                                      opened.data());
      if (t["result"] == "valid") {
        ASSERT_EQ(rc, 0) << "tcId " << t["tcId"];
        opened.resize(msg.size());
        EXPECT_EQ(opened, msg) << "tcId " << t["tcId"];
        Bytes out(msg.size() + 16);
        kx_sec_crypto_aead_seal(key.data(), iv.data(), aad.data(), aad.size(), msg.data(), msg.size(), out.data());
        EXPECT_EQ(out, sealed) << "tcId " << t["tcId"];
      } else {
        EXPECT_EQ(rc, -1) << "tcId " << t["tcId"];
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 200);
}

TEST_F(ReceiverCrypto, LowOrderPointsAreExactlyThoseX25519Refuses) {
  // Every listed point (with and without bit 255) is refused, and libsodium refuses each of them too.
  const char* points[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
      "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
  };
  std::uint8_t scalar[32];
  randombytes_buf(scalar, sizeof scalar);
  for (const char* text : points) {
    Bytes p = hex(text);
    EXPECT_EQ(kx_sec_crypto_is_low_order_x25519(p.data()), 1) << text;
    std::uint8_t out[32];
    EXPECT_EQ(kx_sec_crypto_x25519(out, scalar, p.data()), -1) << text;
    p[31] |= 0x80;
    EXPECT_EQ(kx_sec_crypto_is_low_order_x25519(p.data()), 1) << text << " with bit 255 set";
  }
  std::uint8_t ordinary[32];
  kx_sec_crypto_x25519_base(ordinary, scalar);
  EXPECT_EQ(kx_sec_crypto_is_low_order_x25519(ordinary), 0);
}

TEST_F(ReceiverCrypto, PinGeneratorHashesLabelNonceAndDigits) {
  std::uint8_t nonce[16];
  randombytes_buf(nonce, sizeof nonce);
  std::uint8_t g[32], again[32], other_pin[32];
  kx_sec_crypto_cpace_generator(nonce, "123456", g);
  kx_sec_crypto_cpace_generator(nonce, "123456", again);
  kx_sec_crypto_cpace_generator(nonce, "123457", other_pin);
  EXPECT_EQ(Bytes(g, g + 32), Bytes(again, again + 32));
  EXPECT_NE(Bytes(g, g + 32), Bytes(other_pin, other_pin + 32));
  EXPECT_LT(g[31], 0x80);

  // SHA-256("QV-PIN-GEN-v1.0" || nonce || digits) with the top bit cleared.
  const std::string input = std::string(kx_sec_generator_label) +
                            std::string(reinterpret_cast<const char*>(nonce), sizeof nonce) + "123456";
  std::uint8_t digest[32];
  crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  digest[31] &= 0x7F;
  EXPECT_EQ(Bytes(g, g + 32), Bytes(digest, digest + 32));
}

TEST_F(ReceiverCrypto, HexTextRoundTripsAndRejectsBadInput) {
  const std::uint8_t bytes[] = {0x00, 0x0a, 0xff};
  char text[7];
  kx_sec_crypto_hex_encode(bytes, 3, text);
  EXPECT_STREQ(text, "000aff");
  std::uint8_t back[3];
  EXPECT_EQ(kx_sec_crypto_hex_decode("000AFF", 6, back, 3), 0);
  EXPECT_EQ(Bytes(back, back + 3), Bytes(bytes, bytes + 3));
  EXPECT_EQ(kx_sec_crypto_hex_decode("000af", 5, back, 3), -1);
  EXPECT_EQ(kx_sec_crypto_hex_decode("zz0aff", 6, back, 3), -1);
}

}  // namespace
