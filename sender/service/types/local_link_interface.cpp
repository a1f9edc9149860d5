#include "sender/service/types/local_link_interface.h"

#include <functional>

#include "sender/service/types/connection_diagnostics.h"
#include "sender/texts/kz_ui_text.h"

namespace {

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::string title(KXTransportKind kind, KXDisplaySenderLanguage language) {
  if (kind == KXTransportKind::thunderboltBridge) {
    return KZUIText::pick(language, "Thunderbolt Bridge", "雷雳网桥");
  }
  switch (language) {
    case KXDisplaySenderLanguage::italian: return "Network Link (sperimentale)";
    case KXDisplaySenderLanguage::german: return "Network Link (experimentell)";
    case KXDisplaySenderLanguage::french: return "Network Link (expérimental)";
    case KXDisplaySenderLanguage::chinese: return "Network Link（实验性）";
    default: return KZUIText::translate("Network Link (experimental)", language);
  }
}

std::string KXLocalLinkInterface::id() const { return std::string(rawValue(transportKind)) + "|" + name + "|" + ip; }

std::string KXLocalLinkInterface::displayText(KXDisplaySenderLanguage language) const {
  const bool directCable =
      transportKind == KXTransportKind::networkLink && KXConnectionDiagnostics::isDirectLinkInterface(name, ip);
  return name + " · " + ip + " · " + (directCable ? directCableTitle(language) : title(transportKind, language));
}

std::string KXLocalLinkInterface::directCableTitle(KXDisplaySenderLanguage language) {
  switch (language) {
    case KXDisplaySenderLanguage::italian: return "Cavo diretto (USB-C)";
    case KXDisplaySenderLanguage::german: return "Direktkabel (USB-C)";
    case KXDisplaySenderLanguage::french: return "Câble direct (USB-C)";
    case KXDisplaySenderLanguage::chinese: return "有线直连（USB-C）";
    default: return KZUIText::translate("Direct Cable (USB-C)", language);
  }
}

bool detectionOrderBefore(const KXLocalLinkInterface& a, const KXLocalLinkInterface& b) {
  if (a.transportKind != b.transportKind) return rawValue(a.transportKind) < rawValue(b.transportKind);
  const bool aLinkLocal = a.ip.starts_with("169.254.");
  if (aLinkLocal != b.ip.starts_with("169.254.")) return aLinkLocal;
  if (a.name != b.name) return a.name < b.name;
  return a.ip < b.ip;
}

std::size_t std::hash<KXLocalLinkInterface>::operator()(const KXLocalLinkInterface& link) const noexcept {
  const std::hash<std::string> text;
  std::size_t seed = text(link.name);
  combine(seed, text(link.ip));
  combine(seed, std::hash<std::string_view>()(rawValue(link.transportKind)));
  combine(seed, link.netmask.has_value());
  if (link.netmask) combine(seed, text(*link.netmask));
  return seed;
}
