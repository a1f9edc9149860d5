#pragma once
// A private session bus (dbus-daemon) for one test program, never the user's: it listens on a socket in a
// fresh temporary folder and is killed by pid. Plain POSIX, so a program can start it and put its address
// in the environment before it makes its Qt application object.

#include <sys/types.h>

#include <memory>
#include <string>

namespace qv::test {

class PrivateBusDaemon {
 public:
  // Starts a daemon; nullptr with `error` filled when none came up.
  static std::unique_ptr<PrivateBusDaemon> start(std::string* error = nullptr);
  ~PrivateBusDaemon();
  PrivateBusDaemon(const PrivateBusDaemon&) = delete;
  PrivateBusDaemon& operator=(const PrivateBusDaemon&) = delete;

  // For DBUS_SESSION_BUS_ADDRESS or QDBusConnection::connectToBus.
  const std::string& address() const { return address_; }

 private:
  PrivateBusDaemon(pid_t pid, std::string folder, std::string address)
      : pid_(pid), folder_(std::move(folder)), address_(std::move(address)) {}
  pid_t pid_;
  std::string folder_;
  std::string address_;
};

}  // namespace qv::test
