#include "platform/dnssd/service_names.h"

#include <cctype>

namespace qv::dnssd {
namespace {

constexpr std::size_t kMaxInstanceNameBytes = 63;
// One DNS label. RFC 6335 registers at most 15 characters, but the sender presence type has 18 and the
// receivers browse for it as it is; avahi takes any label.
constexpr std::size_t kMaxServiceNameCharacters = 63;

Error invalid(std::string message) { return Error{Error::Kind::invalidArgument, 0, std::move(message)}; }

std::string_view withoutTrailingDot(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

bool isServiceName(std::string_view name) {
  if (name.empty() || name.size() > kMaxServiceNameCharacters) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

}  // namespace

std::variant<std::string, Error> normalizedType(std::string_view type) {
  type = withoutTrailingDot(type);
  const std::size_t dot = type.find('.');
  const bool valid = dot != std::string_view::npos && type.front() == '_' &&
                     isServiceName(type.substr(1, dot - 1)) &&
                     (type.substr(dot) == "._tcp" || type.substr(dot) == "._udp");
  if (!valid) return invalid("not a service type of the form _name._tcp: \"" + std::string(type) + "\"");
  return std::string(type);
}

std::variant<ServiceRef, Error> normalizedService(const ServiceRef& service) {
  if (service.name.empty() || service.name.size() > kMaxInstanceNameBytes) {
    return invalid("a service name has 1 to 63 bytes");
  }
  auto type = normalizedType(service.type);
  if (auto* error = std::get_if<Error>(&type)) return *error;
  const std::string_view domain = withoutTrailingDot(service.domain);
  if (domain != "local") return invalid("only the domain \"local\" is served");
  return ServiceRef{service.name, std::get<std::string>(type), std::string(domain)};
}

}  // namespace qv::dnssd
