#pragma once
// A PulseAudio null sink of a test's own, loaded and unloaded with pactl, so that tests sharing the
// server's default sink are never disturbed; plus what pactl reports about a sink.

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace pactl {

// Runs `command` and returns what it printed; a command still running after ten seconds (a stuck server) is
// killed, so the test fails on its answer instead of hanging.
inline std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(("timeout -k 2 10 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

// Per channel, the raw volume and its percentage as `pactl get-sink-volume` prints them
// ("front-left: 32768 /  50% / ...").
struct ChannelVolume {
  long raw;
  int percent;
};
inline std::vector<ChannelVolume> sinkVolumes(const std::string& sink) {
  const std::string text = run("pactl get-sink-volume " + sink);
  static const std::regex channel(R"((\d+) / +(\d+)%)");
  std::vector<ChannelVolume> volumes;
  for (std::sregex_iterator it(text.begin(), text.end(), channel), end; it != end; ++it) {
    volumes.push_back({std::stol((*it)[1]), std::stoi((*it)[2])});
  }
  return volumes;
}

inline std::string sinkMute(const std::string& sink) { return run("pactl get-sink-mute " + sink); }

class NullSink {
 public:
  explicit NullSink(const std::string& prefix)
      : name_(prefix + "_" + std::to_string(::getpid())),
        module_(run("pactl load-module module-null-sink sink_name=" + name_ + " channels=2")) {}
  ~NullSink() {
    if (loaded()) run("pactl unload-module " + module_);
  }
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;

  bool loaded() const { return !module_.empty() && std::isdigit(static_cast<unsigned char>(module_[0])); }
  // pactl's answer to the load: the module index, or its error text.
  const std::string& loadAnswer() const { return module_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string module_;
};

}  // namespace pactl
