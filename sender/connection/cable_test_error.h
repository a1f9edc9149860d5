#pragma once
// Why a cable test gave no rate; what() is the localized description that the status shows.

#include <stdexcept>
#include <string>

class KXCableTestError : public std::runtime_error {
 public:
  enum class Kind {
    noConnection,  // the session had no connection when the test began
    sendFailed,    // a probe block could not be sent
  };

  KXCableTestError(Kind kind, const std::string& localizedDescription)
      : std::runtime_error(localizedDescription), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};
