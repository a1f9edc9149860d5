#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <set>
#include <string>
#include <vector>

#include "sender/link/secure/secure_crypto.h"
#include "sender/link/secure/secure_error.h"
#include "sender/link/secure/secure_labels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using KZSecureCrypto::hexDecode;
using KZSecureCrypto::hexEncode;

Bytes hex(std::string_view text) { return hexDecode(text).value(); }

TEST(SecureCrypto, HexEncodesLowerCaseAndDecodesEitherCase) {
  EXPECT_EQ(hexEncode(Bytes{0x00, 0x0a, 0xff}), "000aff");
  EXPECT_EQ(hexEncode(Bytes{}), "");
  EXPECT_EQ(hexDecode("000AFF"), (Bytes{0x00, 0x0a, 0xff}));
  EXPECT_EQ(hexDecode("000aff"), (Bytes{0x00, 0x0a, 0xff}));
  EXPECT_EQ(hexDecode(""), Bytes{});
}

TEST(SecureCrypto, HexDecodeRefusesMalformedText) {
  for (std::string_view text : {"abc", "zz", "0g", "g0", " 0", "0x", "+1", "-1", "00 ", "\xc3\xa9"}) {
    EXPECT_FALSE(hexDecode(text).has_value()) << text;
  }
}

struct LowOrderCase {
  const char* name;
  Bytes point;
  bool lowOrder;
};

TEST(SecureCrypto, LowOrderCheck) {
  Bytes one(32, 0);
  one[0] = 1;
  Bytes oneTopBit = one;
  oneTopBit[31] = 0x80;
  Bytes pPlusOneTopBit = hex("eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
  const std::vector<LowOrderCase> cases = {
      {"31 bytes", Bytes(31, 9), true},
      {"33 bytes", Bytes(33, 9), true},
      {"empty", Bytes{}, true},
      {"zero", Bytes(32, 0), true},
      {"u = 1 with bit 255 set", oneTopBit, true},
      {"u = p + 1 with bit 255 set", pPlusOneTopBit, true},
      {"order 8", hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"), true},
      {"order 8, second", hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"), true},
      {"p - 1", hex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), true},
      {"p", hex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"), true},
      {"ordinary public key", [] { auto k = KZX25519PrivateKey::generate().publicKey(); return Bytes(k.begin(), k.end()); }(),
       false},
      {"u = 9 (base point)", [] { Bytes b(32, 0); b[0] = 9; return b; }(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(KZSecureCrypto::isLowOrderX25519Point(c.point), c.lowOrder) << c.name;
}

TEST(SecureCrypto, ConstantTimeEqual) {
  EXPECT_TRUE(KZSecureCrypto::constantTimeEqual(Bytes{}, Bytes{}));
  EXPECT_FALSE(KZSecureCrypto::constantTimeEqual(Bytes(31, 1), Bytes(32, 1)));
  EXPECT_TRUE(KZSecureCrypto::constantTimeEqual(Bytes(32, 7), Bytes(32, 7)));
  for (std::size_t at : {0, 15, 31}) {
    Bytes other(32, 7);
    other[at] ^= 0x01;
    EXPECT_FALSE(KZSecureCrypto::constantTimeEqual(Bytes(32, 7), other)) << at;
  }
}

TEST(SecureCrypto, CpaceGeneratorIsDeterministicAndDependsOnEveryInput) {
  const Bytes salt = hex("000102030405060708090a0b0c0d0e0f");
  const auto g = KZSecureCrypto::cpaceGenerator(salt, "123456");
  EXPECT_EQ(g, KZSecureCrypto::cpaceGenerator(salt, "123456"));
  EXPECT_LT(g[31], 0x80);
  EXPECT_NE(g, KZSecureCrypto::cpaceGenerator(salt, "123457"));
  Bytes otherSalt = salt;
  otherSalt[15] ^= 1;
  EXPECT_NE(g, KZSecureCrypto::cpaceGenerator(otherSalt, "123456"));
  // Only the first six bytes of the PIN count.
  EXPECT_EQ(g, KZSecureCrypto::cpaceGenerator(salt, "1234567"));
  for (int i = 0; i < 64; ++i) {
    Bytes s(16, static_cast<std::uint8_t>(i));
    EXPECT_LT(KZSecureCrypto::cpaceGenerator(s, "000000")[31], 0x80);
  }
}

TEST(SecureCrypto, CpaceGeneratorHashesLabelSaltAndPinInThatOrder) {
  const Bytes salt = hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
  for (std::string pin : {"987654", "12"}) {
    std::string input(KZSecureLabels::generatorLabel);
    input.append(salt.begin(), salt.end());
    input += pin;
    KZSecureBytes32 expected{};
    SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), expected.data());
    expected[31] &= 0x7F;
    EXPECT_EQ(KZSecureCrypto::cpaceGenerator(salt, pin), expected) << pin;
  }
}

TEST(SecureCrypto, X25519RefusesLowOrderPointsWithAuthenticationFailed) {
  const auto key = KZX25519PrivateKey::generate();
  try {
    KZSecureCrypto::x25519(key, Bytes(32, 0));
    FAIL() << "no error";
  } catch (const KZSecureError& e) {
    EXPECT_EQ(e, KZSecureError::authenticationFailed());
    EXPECT_STREQ(e.what(), "Peer authentication failed");
  }
  EXPECT_THROW(KZSecureCrypto::x25519(key, Bytes(31, 5)), KZSecureError);
}

TEST(SecureCrypto, X25519AgreesBothWays) {
  const auto a = KZX25519PrivateKey::generate();
  const auto b = KZX25519PrivateKey::generate();
  EXPECT_EQ(KZSecureCrypto::x25519(a, b.publicKey()), KZSecureCrypto::x25519(b, a.publicKey()));
  const auto raw = a.rawRepresentation();
  EXPECT_EQ(KZX25519PrivateKey::fromRawRepresentation(raw)->publicKey(), a.publicKey());
  EXPECT_FALSE(KZX25519PrivateKey::fromRawRepresentation(Bytes(31, 1)).has_value());
}

TEST(SecureCrypto, ReadLE64) {
  EXPECT_EQ(KZSecureCrypto::readLE64(Bytes{0x01, 0x02, 0, 0, 0, 0, 0, 0}, 0), 513u);
  EXPECT_EQ(KZSecureCrypto::readLE64(Bytes{0xaa, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, 1),
            0xffffffffffffffffull);
}

TEST(SecureError, TextsAndEquality) {
  const std::vector<std::pair<KZSecureError, std::string>> cases = {
      {KZSecureError::unsupportedVersion(2), "Unsupported security protocol version 2"},
      {KZSecureError::pairingRequired(std::string(64, 'a')),
       "Pairing required: enter the 6-digit PIN shown on the Receiver"},
      {KZSecureError::sequenceMismatch(5, 4), "Encrypted sequence mismatch (5 != 4)"},
      {KZSecureError::invalidPacketLength(), "Malformed security handshake packet"},
      {KZSecureError::unexpectedState(), "Unexpected security handshake state"},
      {KZSecureError::invalidPIN(), "Incorrect 6-digit pairing PIN"},
      {KZSecureError::authenticationFailed(), "Peer authentication failed"},
      {KZSecureError::decryptFailed(), "Encrypted frame authentication failed"},
      {KZSecureError::notEstablished(), "Encrypted transport is not established"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.description(), text);
  EXPECT_EQ(KZSecureError::sequenceMismatch(5, 4), KZSecureError::sequenceMismatch(5, 4));
  EXPECT_FALSE(KZSecureError::sequenceMismatch(5, 4) == KZSecureError::sequenceMismatch(4, 5));
  EXPECT_FALSE(KZSecureError::unsupportedVersion(2) == KZSecureError::unsupportedVersion(3));
  EXPECT_FALSE(KZSecureError::pairingRequired("a") == KZSecureError::pairingRequired("b"));
  EXPECT_FALSE(KZSecureError::decryptFailed() == KZSecureError::notEstablished());
  EXPECT_EQ(KZSecureError::pairingRequired("ab").receiverPublicKeyHex(), "ab");
}

TEST(SecureLabels, EightDistinctAsciiLabels) {
  const std::vector<std::string_view> labels = {
      KZSecureLabels::generatorLabel,     KZSecureLabels::preAuthKeyInfo,
      KZSecureLabels::sessionKeyInfo,     KZSecureLabels::pairingKeyInfo,
      KZSecureLabels::senderAuthMacLabel, KZSecureLabels::sessionReceiverMacLabel,
      KZSecureLabels::pairingReceiverMacLabel, KZSecureLabels::pairingConfirmMacLabel,
  };
  EXPECT_EQ(std::set<std::string_view>(labels.begin(), labels.end()).size(), labels.size());
  for (auto label : labels) {
    for (char c : label) EXPECT_TRUE(c > 0x20 && c < 0x7f) << label;
  }
}

}  // namespace
