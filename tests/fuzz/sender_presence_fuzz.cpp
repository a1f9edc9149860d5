// A sender's TXT record from the network: every value the receiver keeps is valid UTF-8 without control
// characters and within its field's size.

#include <cstdlib>
#include <string_view>

#include "platform/dnssd/txt_record.h"
#include "receiver/discovery/txt_fields.h"

namespace {

void check(const std::string& value, std::size_t max) {
  if (value.size() > max) std::abort();
  if (qv::dnssd::utf8WithReplacement(value) != value) std::abort();
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) std::abort();
    if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xA0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto txt = qv::dnssd::decodeTxt(qv::dnssd::TxtData(data, data + size));
  if (!txt) return 0;
  const kx_sender_presence p = kx_txt_fields_read_presence(*txt);
  check(p.sender_id, KX_PRESENCE_ID_MAX);
  check(p.name, KX_PRESENCE_NAME_MAX);
  check(p.ip, KX_PRESENCE_IP_MAX);
  check(p.busy, KX_PRESENCE_FLAG_MAX);
  check(p.allow_trigger, KX_PRESENCE_FLAG_MAX);
  return 0;
}
