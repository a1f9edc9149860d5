#include "sender/service/types/probe_error.h"

#include <cstring>

KXConnectionProbeError::KXConnectionProbeError(Kind kind, std::string description)
    : kind_(kind), description_(std::move(description)) {}

KXConnectionProbeError KXConnectionProbeError::invalidAddress(const std::string& text) {
  return {Kind::invalidAddress, "Invalid IPv4 address: " + text};
}

KXConnectionProbeError KXConnectionProbeError::interfaceUnavailable(const std::string& name) {
  return {Kind::interfaceUnavailable, "Interface unavailable: " + name};
}

KXConnectionProbeError KXConnectionProbeError::socketFailure(const std::string& operation, int error) {
  return {Kind::socketFailure, operation + ": " + std::strerror(error)};
}

KXConnectionProbeError KXConnectionProbeError::socketFailure(const std::string& message) {
  return {Kind::socketFailure, message};
}

KXConnectionProbeError KXConnectionProbeError::timeout() { return {Kind::timeout, "Connection-path probe timed out"}; }
