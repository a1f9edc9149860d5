#pragma once
// The receiver's TXT record and the senders' presence records. Values read from the network are made
// safe before use: invalid UTF-8 replaced, control characters dropped, cut to the field's size on a
// character boundary.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/dnssd/txt_record.h"

inline constexpr const char* KX_RECEIVER_SERVICE_TYPE = "_quorvastine._tcp";
inline constexpr const char* KX_SENDER_SERVICE_TYPE = "_quorvastine-sender._tcp";
inline constexpr int KX_RECEIVER_SERVICE_PORT = 54321;
inline constexpr const char* KX_RECEIVER_VERSION = "1.1.5";

// What the receiver advertises; empty texts are left out where the key is optional.
struct kx_receiver_txt_input {
  std::string name;
  std::string receiver_id;
  std::string preferred;
  std::string thunderbolt;
  std::string link_local;
  std::string lan;
  std::string ethernet;
  std::string wifi;
  std::string panel;
  bool hevc_decode = false;
  bool hevc_software_decode = false;
  bool raw_nv12 = false;
  std::string connect_token;   // empty: no request pending
  std::string connect_target;  // empty: any sender
  bool connect_pair = false;
  unsigned panel_width = 0;    // 0: unknown, both keys left out
  unsigned panel_height = 0;
};

// The entries in the record's order.
qv::dnssd::TxtEntries kx_txt_fields_receiver_entries(const kx_receiver_txt_input& in);

// A sender's presence record, each value made safe.
struct kx_sender_presence {
  std::string sender_id;      // at most 31 bytes
  std::string name;           // 95
  std::string ip;             // 63
  std::string busy;           // 7
  std::string allow_trigger;  // 7
};

inline constexpr std::size_t KX_PRESENCE_ID_MAX = 31;
inline constexpr std::size_t KX_PRESENCE_NAME_MAX = 95;
inline constexpr std::size_t KX_PRESENCE_IP_MAX = 63;
inline constexpr std::size_t KX_PRESENCE_FLAG_MAX = 7;

// `value` with invalid UTF-8 replaced, control characters (C0, DEL, C1) dropped, cut to `max_bytes`
// without splitting a character.
std::string kx_txt_fields_clean_value(std::string_view value, std::size_t max_bytes);
kx_sender_presence kx_txt_fields_read_presence(const std::map<std::string, std::string>& txt);
// A sender lists itself for requests: a sender ID, and "allowTrigger" missing, empty or starting with "1".
bool kx_txt_fields_presence_accepts_requests(const kx_sender_presence& presence);
