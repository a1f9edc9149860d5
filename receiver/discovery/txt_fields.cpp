#include "receiver/discovery/txt_fields.h"

#include <utility>

#include "receiver/wire/utf8.h"

namespace {

void add(qv::dnssd::TxtEntries& out, const char* key, const std::string& value) { out.emplace_back(key, value); }

void add_if(qv::dnssd::TxtEntries& out, const char* key, const std::string& value) {
  if (!value.empty()) add(out, key, value);
}

const char* flag(bool on) { return on ? "1" : "0"; }

bool is_link_local(const std::string& address) { return address.rfind("169.254.", 0) == 0; }

// A whole code point's bytes at the start of `s` (already valid UTF-8).
bool is_control(std::string_view sequence) {
  const auto c0 = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return c0 < 0x20 || c0 == 0x7F;
  // U+0080..U+009F encode as C2 80..C2 9F.
  return sequence.size() == 2 && c0 == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

std::string field(const std::map<std::string, std::string>& txt, const char* key, std::size_t max) {
  const auto it = txt.find(key);
  return it == txt.end() ? std::string() : kx_txt_fields_clean_value(it->second, max);
}

}  // namespace

qv::dnssd::TxtEntries kx_txt_fields_receiver_entries(const kx_receiver_txt_input& in) {
  qv::dnssd::TxtEntries out;
  add(out, "name", in.name);
  add_if(out, "receiverID", in.receiver_id);
  add(out, "ip", in.preferred);
  if (!in.thunderbolt.empty()) add(out, is_link_local(in.thunderbolt) ? "tbIP" : "tbStaticIP", in.thunderbolt);
  add_if(out, "usbIP", in.link_local);
  add_if(out, "netIP", in.lan);
  add_if(out, "ethernetIP", in.ethernet);
  add_if(out, "wifiIP", in.wifi);
  add(out, "panel", in.panel);
  add(out, "version", KX_RECEIVER_VERSION);
  add(out, "supportsHEVCDecode", flag(in.hevc_decode));
  add(out, "supportsHEVCSoftwareDecode", flag(in.hevc_software_decode));
  add(out, "supportsRawNV12", flag(in.raw_nv12));
  if (!in.connect_token.empty()) {
    add(out, "connectReq", in.connect_token);
    add_if(out, "connectTarget", in.connect_target);
    if (in.connect_pair) add(out, "connectPair", "1");
  }
  if (in.panel_width > 0 && in.panel_height > 0) {
    add(out, "panelWidth", std::to_string(in.panel_width));
    add(out, "panelHeight", std::to_string(in.panel_height));
  }
  return out;
}

std::string kx_txt_fields_clean_value(std::string_view value, std::size_t max_bytes) {
  const std::string valid = qv::dnssd::utf8WithReplacement(value);
  std::string out;
  std::string_view rest = valid;
  while (!rest.empty()) {
    std::size_t n = kx_utf8_sequence_length(rest);
    if (n == 0) n = 1;  // cannot happen after the replacement; never loop forever
    const std::string_view sequence = rest.substr(0, n);
    rest.remove_prefix(n);
    if (is_control(sequence)) continue;
    if (out.size() + n > max_bytes) break;
    out.append(sequence);
  }
  return out;
}

kx_sender_presence kx_txt_fields_read_presence(const std::map<std::string, std::string>& txt) {
  kx_sender_presence p;
  p.sender_id = field(txt, "senderID", KX_PRESENCE_ID_MAX);
  p.name = field(txt, "name", KX_PRESENCE_NAME_MAX);
  p.ip = field(txt, "ip", KX_PRESENCE_IP_MAX);
  p.busy = field(txt, "busy", KX_PRESENCE_FLAG_MAX);
  p.allow_trigger = field(txt, "allowTrigger", KX_PRESENCE_FLAG_MAX);
  return p;
}

bool kx_txt_fields_presence_accepts_requests(const kx_sender_presence& presence) {
  if (presence.sender_id.empty()) return false;
  return presence.allow_trigger.empty() || presence.allow_trigger[0] == '1';
}
