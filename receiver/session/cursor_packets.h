#pragma once
// The sender's cursor: its state (0x32) and its image (0x39), handed to the display's cursor layer.

#include <cstddef>
#include <cstdint>

struct kx_receiver_context;

inline constexpr std::size_t KX_CURSOR_IMAGE_HEADER_BYTES = 24;

// "x", "y", "width", "height", "type" (integers, default 0), "visible", "large" (booleans, default false).
void kx_cursor_packets_state(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
// Six big-endian words (cursor number, point width, point height, hot spot x and y in hundredths of a
// point, PNG length of 1 to 262144 bytes that fits the rest), then the PNG. Anything else is ignored.
void kx_cursor_packets_image(kx_receiver_context* ctx, const std::uint8_t* payload, std::size_t len);
