#include "script_sender.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "receiver/secure/sec_crypto.h"

namespace qvtest {
namespace {

Bytes cat(std::initializer_list<std::pair<const void*, std::size_t>> parts) {
  Bytes out;
  for (const auto& [p, n] : parts) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  return out;
}

void hkdf(const std::uint8_t* salt, const Bytes& ikm, std::string_view info, std::uint8_t* out, std::size_t n) {
  if (kx_sec_hkdf_sha256(salt, 16, ikm.data(), ikm.size(), reinterpret_cast<const std::uint8_t*>(info.data()),
                         info.size(), out, n) != 0)
    throw std::logic_error("HKDF output length");
}

void mac(const std::uint8_t key[32], const Bytes& msg, std::uint8_t out[32]) {
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, key, 32);
  crypto_auth_hmacsha256_update(&st, msg.data(), msg.size());
  crypto_auth_hmacsha256_final(&st, out);
}

void dh(std::uint8_t out[32], const std::uint8_t* sk, const std::uint8_t* pk) {
  if (crypto_scalarmult(out, sk, pk) != 0) throw std::runtime_error("x25519 refused a point");
}

void nonce_and_ad(std::uint64_t seq, std::uint8_t nonce[12], std::uint8_t ad[9]) {
  std::memset(nonce, 0, 12);
  ad[0] = 0x05;
  for (int i = 0; i < 8; ++i) nonce[4 + i] = ad[1 + i] = static_cast<std::uint8_t>(seq >> (8 * i));
}

}  // namespace

Bytes make_frame(std::uint8_t type, const Bytes& payload) {
  const std::uint32_t len = static_cast<std::uint32_t>(payload.size() + 1);
  Bytes out = {static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
               static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len), type};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes make_frame(std::uint8_t type, const std::string& payload) { return make_frame(type, Bytes(payload.begin(), payload.end())); }

ScriptSender::ScriptSender() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  randombytes_buf(sk_, sizeof sk_);
  crypto_scalarmult_base(pk_, sk_);
}

void ScriptSender::set_static_key(const std::uint8_t private_key[32]) {
  std::memcpy(sk_, private_key, 32);
  crypto_scalarmult_base(pk_, sk_);
}

Bytes ScriptSender::reply(const Bytes& hello, const std::string& pin) {
  if (hello.size() != 58 || hello[0] != 1) throw std::runtime_error("bad hello");
  std::memcpy(receiver_pk_, hello.data() + 2, 32);
  std::memcpy(salt_, hello.data() + 34, 16);
  randombytes_buf(esk_, sizeof esk_);
  crypto_scalarmult_base(epk_, esk_);
  tx_seq_ = rx_seq_ = 0;
  if (pin.size() == 6) {
    mode_ = 2;
    std::uint8_t g[32];
    kx_sec_cpace_generator(salt_, pin.data(), g);
    randombytes_buf(pin_scalar_, sizeof pin_scalar_);
    dh(ya_, pin_scalar_, g);
    return cat({{"\x01\x02", 2}, {pk_, 32}, {ya_, 32}, {epk_, 32}});
  }
  mode_ = 1;
  dh(dhss_, sk_, receiver_pk_);
  dh(dhes_, esk_, receiver_pk_);
  std::uint8_t prekey[32];
  hkdf(salt_, cat({{dhss_, 32}, {dhes_, 32}}), kx_sec_prekey_info, prekey, 32);
  std::uint8_t mac_s[32];
  mac(prekey, cat({{kx_sec_sender_auth_label.data(), 11}, {salt_, 16}, {pk_, 32}, {receiver_pk_, 32}, {epk_, 32}}), mac_s);
  return cat({{"\x01\x01", 2}, {pk_, 32}, {epk_, 32}, {mac_s, 32}});
}

bool ScriptSender::challenge(const Bytes& c, Bytes* confirm) {
  std::uint8_t okm[96];
  std::uint8_t expected[32];
  if (mode_ == 1) {
    if (c.size() != 66 || c[0] != 1 || c[1] != 1) return false;
    const std::uint8_t* er = c.data() + 2;
    std::uint8_t dhse[32], dhee[32];
    dh(dhse, sk_, er);
    dh(dhee, esk_, er);
    hkdf(salt_, cat({{dhss_, 32}, {dhes_, 32}, {dhse, 32}, {dhee, 32}}), kx_sec_session_info, okm, 96);
    std::memcpy(mac_key_, okm + 64, 32);
    mac(mac_key_, cat({{kx_sec_session_receiver_label.data(), 11}, {salt_, 16}, {pk_, 32}, {receiver_pk_, 32}, {epk_, 32}, {er, 32}}),
        expected);
    if (sodium_memcmp(expected, c.data() + 34, 32) != 0) return false;
  } else if (mode_ == 2) {
    if (c.size() != 98 || c[0] != 1 || c[1] != 2) return false;
    const std::uint8_t* yb = c.data() + 2;
    const std::uint8_t* er = c.data() + 34;
    std::uint8_t k[32], dhss[32], dhee[32];
    dh(k, pin_scalar_, yb);
    dh(dhss, sk_, receiver_pk_);
    dh(dhee, esk_, er);
    hkdf(salt_, cat({{k, 32}, {dhss, 32}, {dhee, 32}}), kx_sec_pairing_info, okm, 96);
    std::memcpy(mac_key_, okm + 64, 32);
    const Bytes t = cat({{salt_, 16}, {pk_, 32}, {receiver_pk_, 32}, {ya_, 32}, {yb, 32}, {epk_, 32}, {er, 32}});
    Bytes msg = cat({{kx_sec_pairing_receiver_label.data(), 11}});
    msg.insert(msg.end(), t.begin(), t.end());
    mac(mac_key_, msg, expected);
    if (sodium_memcmp(expected, c.data() + 66, 32) != 0) return false;
    std::memcpy(msg.data(), kx_sec_pairing_confirm_label.data(), 11);
    std::uint8_t mac_c[32];
    mac(mac_key_, msg, mac_c);
    if (confirm != nullptr) *confirm = cat({{"\x01\x02", 2}, {mac_c, 32}});
  } else {
    return false;
  }
  std::memcpy(send_key_, okm, 32);
  std::memcpy(recv_key_, okm + 32, 32);
  tx_seq_ = rx_seq_ = 0;
  return true;
}

Bytes ScriptSender::seal(std::uint8_t inner_type, const Bytes& payload) {
  Bytes plain = {inner_type};
  plain.insert(plain.end(), payload.begin(), payload.end());
  std::uint8_t nonce[12], ad[9];
  nonce_and_ad(tx_seq_, nonce, ad);
  Bytes body(8 + plain.size() + 16);
  for (int i = 0; i < 8; ++i) body[i] = static_cast<std::uint8_t>(tx_seq_ >> (8 * i));
  unsigned long long clen = 0;
  crypto_aead_chacha20poly1305_ietf_encrypt(body.data() + 8, &clen, plain.data(), plain.size(), ad, 9, nullptr, nonce,
                                            send_key_);
  ++tx_seq_;
  return make_frame(0x05, body);
}

Bytes ScriptSender::seal(std::uint8_t inner_type, const std::string& payload) {
  return seal(inner_type, Bytes(payload.begin(), payload.end()));
}

bool ScriptSender::open(const Bytes& env, std::uint8_t* inner_type, Bytes* inner) {
  if (env.size() < 25) return false;
  std::uint64_t seq = 0;
  for (int i = 7; i >= 0; --i) seq = (seq << 8) | env[i];
  if (seq != rx_seq_) return false;
  std::uint8_t nonce[12], ad[9];
  nonce_and_ad(seq, nonce, ad);
  Bytes plain(env.size() - 24);
  unsigned long long plen = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plen, nullptr, env.data() + 8, env.size() - 8, ad, 9, nonce,
                                                recv_key_) != 0)
    return false;
  *inner_type = plain[0];
  inner->assign(plain.begin() + 1, plain.end());
  ++rx_seq_;
  return true;
}

}  // namespace qvtest
