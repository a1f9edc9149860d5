#pragma once
// Byte layouts of the handshake messages and of the MAC transcripts: every offset and size is defined here
// once, one table per message, in wire order.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "receiver/secure/sec_crypto.h"

// One field of a message: `at` bytes from its start, `size` bytes long.
struct kx_sec_field {
  std::size_t at;
  std::size_t size;
  constexpr std::size_t end() const { return at + size; }
};

inline constexpr std::size_t KX_SEC_LABEL_BYTES = kx_sec_sender_auth_label.size();

// Every message opens with these two bytes.
inline constexpr kx_sec_field KX_SEC_VERSION_FIELD{0, 1};
inline constexpr kx_sec_field KX_SEC_MODE_FIELD{1, 1};

// Secure hello (0x01), receiver to sender.
// The second byte is the kind rather than a mode.
struct kx_sec_hello_layout {
  kx_sec_field receiver_static{2, KX_SEC_KEY_BYTES};
  kx_sec_field nonce{34, KX_SEC_NONCE_BYTES};
  kx_sec_field receiver_id_hash{50, 8};
  std::size_t bytes = 58;
};
inline constexpr kx_sec_hello_layout KX_SEC_HELLO_LAYOUT{};

// Hello reply (0x02), mode 1 (paired), sender to receiver.
struct kx_sec_paired_reply_layout {
  kx_sec_field sender_static{2, KX_SEC_KEY_BYTES};
  kx_sec_field sender_ephemeral{34, KX_SEC_KEY_BYTES};
  kx_sec_field mac{66, KX_SEC_MAC_BYTES};
  std::size_t bytes = 98;
};
inline constexpr kx_sec_paired_reply_layout KX_SEC_PAIRED_REPLY_LAYOUT{};

// Hello reply (0x02), mode 2 (PIN pairing), sender to receiver.
struct kx_sec_pin_reply_layout {
  kx_sec_field sender_static{2, KX_SEC_KEY_BYTES};
  kx_sec_field ya{34, KX_SEC_KEY_BYTES};
  kx_sec_field sender_ephemeral{66, KX_SEC_KEY_BYTES};
  std::size_t bytes = 98;
};
inline constexpr kx_sec_pin_reply_layout KX_SEC_PIN_REPLY_LAYOUT{};

// Challenge (0x03), mode 1, receiver to sender.
struct kx_sec_paired_challenge_layout {
  kx_sec_field receiver_ephemeral{2, KX_SEC_KEY_BYTES};
  kx_sec_field mac{34, KX_SEC_MAC_BYTES};
  std::size_t bytes = 66;
};
inline constexpr kx_sec_paired_challenge_layout KX_SEC_PAIRED_CHALLENGE_LAYOUT{};

// Challenge (0x03), mode 2, receiver to sender.
struct kx_sec_pin_challenge_layout {
  kx_sec_field yb{2, KX_SEC_KEY_BYTES};
  kx_sec_field receiver_ephemeral{34, KX_SEC_KEY_BYTES};
  kx_sec_field mac{66, KX_SEC_MAC_BYTES};
  std::size_t bytes = 98;
};
inline constexpr kx_sec_pin_challenge_layout KX_SEC_PIN_CHALLENGE_LAYOUT{};

// Pairing confirmation (0x06), sender to receiver.
struct kx_sec_confirm_layout {
  kx_sec_field mac{2, KX_SEC_MAC_BYTES};
  std::size_t bytes = 34;
};
inline constexpr kx_sec_confirm_layout KX_SEC_CONFIRM_LAYOUT{};

// Paired transcripts: the sender's MAC covers label .. sender ephemeral, the receiver's adds its ephemeral.
struct kx_sec_paired_transcript_layout {
  kx_sec_field label{0, KX_SEC_LABEL_BYTES};
  kx_sec_field nonce{11, KX_SEC_NONCE_BYTES};
  kx_sec_field sender_static{27, KX_SEC_KEY_BYTES};
  kx_sec_field receiver_static{59, KX_SEC_KEY_BYTES};
  kx_sec_field sender_ephemeral{91, KX_SEC_KEY_BYTES};
  kx_sec_field receiver_ephemeral{123, KX_SEC_KEY_BYTES};
  std::size_t sender_bytes = 123;
  std::size_t receiver_bytes = 155;
};
inline constexpr kx_sec_paired_transcript_layout KX_SEC_PAIRED_TRANSCRIPT_LAYOUT{};

// Pairing transcript: the challenge MAC and the confirmation MAC cover it under different labels.
struct kx_sec_pairing_transcript_layout {
  kx_sec_field label{0, KX_SEC_LABEL_BYTES};
  kx_sec_field nonce{11, KX_SEC_NONCE_BYTES};
  kx_sec_field sender_static{27, KX_SEC_KEY_BYTES};
  kx_sec_field receiver_static{59, KX_SEC_KEY_BYTES};
  kx_sec_field ya{91, KX_SEC_KEY_BYTES};
  kx_sec_field yb{123, KX_SEC_KEY_BYTES};
  kx_sec_field sender_ephemeral{155, KX_SEC_KEY_BYTES};
  kx_sec_field receiver_ephemeral{187, KX_SEC_KEY_BYTES};
  std::size_t bytes = 219;
};
inline constexpr kx_sec_pairing_transcript_layout KX_SEC_PAIRING_TRANSCRIPT_LAYOUT{};

// True when the fields follow each other from `start` without gap or overlap and the last ends at `bytes`.
constexpr bool kx_sec_fields_tile(std::size_t start, std::initializer_list<kx_sec_field> fields, std::size_t bytes) {
  for (const kx_sec_field& field : fields) {
    if (field.at != start) return false;
    start = field.end();
  }
  return start == bytes;
}

inline constexpr std::size_t KX_SEC_HEADER_BYTES = KX_SEC_MODE_FIELD.end();

// Each table tiles its message.
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES,
                                 {KX_SEC_HELLO_LAYOUT.receiver_static, KX_SEC_HELLO_LAYOUT.nonce,
                                  KX_SEC_HELLO_LAYOUT.receiver_id_hash},
                                 KX_SEC_HELLO_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES,
                                 {KX_SEC_PAIRED_REPLY_LAYOUT.sender_static, KX_SEC_PAIRED_REPLY_LAYOUT.sender_ephemeral,
                                  KX_SEC_PAIRED_REPLY_LAYOUT.mac},
                                 KX_SEC_PAIRED_REPLY_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES,
                                 {KX_SEC_PIN_REPLY_LAYOUT.sender_static, KX_SEC_PIN_REPLY_LAYOUT.ya,
                                  KX_SEC_PIN_REPLY_LAYOUT.sender_ephemeral},
                                 KX_SEC_PIN_REPLY_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES,
                                 {KX_SEC_PAIRED_CHALLENGE_LAYOUT.receiver_ephemeral,
                                  KX_SEC_PAIRED_CHALLENGE_LAYOUT.mac},
                                 KX_SEC_PAIRED_CHALLENGE_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES,
                                 {KX_SEC_PIN_CHALLENGE_LAYOUT.yb, KX_SEC_PIN_CHALLENGE_LAYOUT.receiver_ephemeral,
                                  KX_SEC_PIN_CHALLENGE_LAYOUT.mac},
                                 KX_SEC_PIN_CHALLENGE_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(KX_SEC_HEADER_BYTES, {KX_SEC_CONFIRM_LAYOUT.mac}, KX_SEC_CONFIRM_LAYOUT.bytes));
static_assert(kx_sec_fields_tile(0,
                                 {KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.label, KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.nonce,
                                  KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.sender_static,
                                  KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.receiver_static,
                                  KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.sender_ephemeral},
                                 KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.sender_bytes));
static_assert(kx_sec_fields_tile(KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.sender_bytes,
                                 {KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.receiver_ephemeral},
                                 KX_SEC_PAIRED_TRANSCRIPT_LAYOUT.receiver_bytes));
static_assert(kx_sec_fields_tile(0,
                                 {KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.label, KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.nonce,
                                  KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.sender_static,
                                  KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.receiver_static,
                                  KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.ya, KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.yb,
                                  KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.sender_ephemeral,
                                  KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.receiver_ephemeral},
                                 KX_SEC_PAIRING_TRANSCRIPT_LAYOUT.bytes));

// The field's bytes within a message.
inline const std::uint8_t* kx_sec_field_in(const std::uint8_t* message, kx_sec_field field) {
  return message + field.at;
}
// Copies `field.size` bytes from `from` into the field.
inline void kx_sec_field_put(std::uint8_t* message, kx_sec_field field, const void* from) {
  std::memcpy(message + field.at, from, field.size);
}
