#pragma once
// Frames: a 4-byte big-endian length L (1 + payload length), one type byte, L - 1 payload bytes.
// The parser cuts a received byte stream into frames and hands each one over in place.

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t KX_FRAME_MAX_LEN = 67108864;
inline constexpr std::uint32_t KX_FRAME_PREAUTH_MAX_LEN = 4096;
inline constexpr std::size_t KX_FRAME_HEADER_BYTES = 5;
// Plain link-probe filler (0x40) allowed before authentication, in payload bytes.
inline constexpr std::uint32_t KX_FRAME_PROBE_MAX_PAYLOAD = 262144;
inline constexpr std::size_t KX_PARSER_INITIAL_CAPACITY = 65536;

struct kx_parser;

// Called for every complete frame. The byte after the payload reads as 0 during the call.
using kx_packet_callback = void (*)(std::uint8_t type, std::uint8_t* payload, std::size_t len, void* user,
                                    kx_parser* parser);
// Asked after every frame; true stops the feed with the rest kept for later.
using kx_yield_test = bool (*)(void* arg);

struct kx_parser {
  std::uint8_t* buf = nullptr;
  std::size_t len = 0;
  std::size_t cap = 0;
  std::uint32_t max_pkt_len = 0;         // 0 means KX_FRAME_MAX_LEN
  std::uint32_t probe_max_payload = 0;   // 0: 0x40 frames follow max_pkt_len like any other
  kx_packet_callback callback = nullptr;
  void* user = nullptr;
};

void kx_parser_init(kx_parser* parser, kx_packet_callback callback, void* user);
void kx_parser_free(kx_parser* parser);
void kx_parser_set_max_pkt_len(kx_parser* parser, std::uint32_t limit);
// Lets plain 0x40 frames of up to `payload_limit` bytes through while max_pkt_len is lower.
void kx_parser_set_probe_allowance(kx_parser* parser, std::uint32_t payload_limit);

// 0: every complete frame handed over; 1: the yield test stopped the feed; -1: bad length or no memory.
[[nodiscard]] int kx_parser_feed_until(kx_parser* parser, const std::uint8_t* bytes, std::size_t len,
                                       kx_yield_test yield, void* yield_arg);

// Writes the 5-byte header of a frame.
void kx_frame_put_header(std::uint8_t* out, std::uint32_t frame_len, std::uint8_t type);
