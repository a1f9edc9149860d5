#pragma once
// The qv-session-driver program as a child process: its standard output read line by line as JSON,
// stopped with SIGTERM.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace interop {

class DriverProcess {
 public:
  // Starts the driver with `args`; its identity, trust list and settings live below `dataHome`.
  DriverProcess(const std::filesystem::path& dataHome, const std::vector<std::string>& args);
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Reads its output until the program ends it, then reaps it; false when that takes longer than `limit`.
  bool waitForExit(std::chrono::seconds limit);
  // Kills it with SIGKILL, as a crash would end it, and reaps it.
  void crash();
  pid_t pid() const { return pid_; }

  // Reads the driver's lines until one satisfies `wanted` (true) or `limit` passes or the output ends.
  bool waitForLine(const std::function<bool(const nlohmann::json&)>& wanted, std::chrono::seconds limit);

 private:
  bool nextLine(std::string& line, std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

}  // namespace interop
