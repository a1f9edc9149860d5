#pragma once
// Packet type bytes of the wire protocol.

#include <cstdint>

enum kx_packet_type : std::uint8_t {
  KX_PKT_SECURE_HELLO = 0x01,
  KX_PKT_SECURE_REPLY = 0x02,
  KX_PKT_SECURE_CHALLENGE = 0x03,
  KX_PKT_SECURE_REJECT = 0x04,
  KX_PKT_ENVELOPE = 0x05,
  KX_PKT_PAIRING_CONFIRM = 0x06,
  KX_PKT_SESSION_HELLO = 0x10,
  KX_PKT_DISPLAY_PROFILE = 0x11,
  KX_PKT_SESSION_ACK = 0x12,
  KX_PKT_UI_LANGUAGE = 0x13,
  KX_PKT_VIDEO_PARAMETER_SETS = 0x20,
  KX_PKT_VIDEO_FRAME = 0x21,
  KX_PKT_RAW_NV12_FRAME = 0x22,
  KX_PKT_SYSTEM_AUDIO = 0x23,
  KX_PKT_TILE_DELTA_FRAME = 0x24,
  KX_PKT_MIC_PCM = 0x25,
  KX_PKT_CAMERA_PARAMETER_SETS = 0x26,
  KX_PKT_CAMERA_FRAME = 0x27,
  KX_PKT_HEARTBEAT = 0x30,
  KX_PKT_TEARDOWN = 0x31,
  KX_PKT_CURSOR_STATE = 0x32,
  KX_PKT_INPUT_EVENT = 0x33,
  KX_PKT_INPUT_CONTROL_MODE = 0x34,
  KX_PKT_BRIGHTNESS = 0x35,
  KX_PKT_CLIPBOARD = 0x36,
  KX_PKT_VOLUME = 0x37,
  KX_PKT_DISPLAY_TWEAKS = 0x38,
  KX_PKT_CURSOR_IMAGE = 0x39,
  KX_PKT_MIC_CONTROL = 0x3A,
  KX_PKT_CAMERA_CONTROL = 0x3B,
  KX_PKT_SENDER_NOTICE = 0x3C,
  KX_PKT_RECEIVER_VIEW = 0x3D,
  KX_PKT_LINK_PROBE = 0x40,
};

// True for every byte the protocol defines as a packet type.
constexpr bool kx_packet_type_known(std::uint8_t t) {
  return (t >= 0x01 && t <= 0x06) || (t >= 0x10 && t <= 0x13) || (t >= 0x20 && t <= 0x27) ||
         (t >= 0x30 && t <= 0x3D) || t == 0x40;
}
