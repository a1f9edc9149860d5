#pragma once
// Why a path probe failed.

#include <exception>
#include <string>

class KXConnectionProbeError : public std::exception {
 public:
  enum class Kind { invalidAddress, interfaceUnavailable, socketFailure, timeout };

  static KXConnectionProbeError invalidAddress(const std::string& text);
  static KXConnectionProbeError interfaceUnavailable(const std::string& name);
  // "<operation>: <strerror(error)>".
  static KXConnectionProbeError socketFailure(const std::string& operation, int error);
  static KXConnectionProbeError socketFailure(const std::string& message);
  static KXConnectionProbeError timeout();

  Kind kind() const { return kind_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  KXConnectionProbeError(Kind kind, std::string description);

  Kind kind_;
  std::string description_;
};
