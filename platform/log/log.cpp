#include "platform/log/log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace qv::log {
namespace {

constexpr std::size_t kRingCapacity = 4096;
constexpr const char* kSyslogIdent = "quorvastine";
constexpr const char* kConsoleSubsystem = "console";

// An unset variable keeps the default; "0" turns a default-on switch off, "1" turns a default-off one on.
bool envSwitch(const char* name, bool fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strcmp(value, "0") != 0;
}

std::atomic<bool>& stderrEnabled() {
  static std::atomic<bool> on{envSwitch("QV_LOG_STDERR", true)};
  return on;
}

std::atomic<bool>& syslogEnabled() {
  static std::atomic<bool> on{envSwitch("QV_LOG_SYSLOG", true)};
  return on;
}

bool debugLeavesProcess() {
  static const bool on = envSwitch("QV_LOG_DEBUG", false);
  return on;
}

struct Ring {
  std::mutex mutex;
  std::deque<Entry> entries;
};

Ring& ring() {
  static Ring instance;
  return instance;
}

void remember(Entry entry) {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  if (r.entries.size() == kRingCapacity) r.entries.pop_front();
  r.entries.push_back(std::move(entry));
}

void toStderr(const std::string& line) {
  std::string out = line;
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

int syslogPriority(Level level) {
  switch (level) {
    case Level::debug: return LOG_DEBUG;
    case Level::info: return LOG_INFO;
    case Level::notice: return LOG_NOTICE;
    case Level::error: return LOG_ERR;
    case Level::fault: return LOG_CRIT;
  }
  return LOG_NOTICE;
}

void toSyslog(Level level, const std::string& line) {
  static std::once_flag opened;
  std::call_once(opened, [] { openlog(kSyslogIdent, LOG_PID, LOG_USER); });
  syslog(syslogPriority(level), "%s", line.c_str());
}

}  // namespace

Logger::Logger(std::string subsystem, std::string category, Form form)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), form_(form) {}

void Logger::write(Level level, std::string_view message) const {
  remember(Entry{std::chrono::system_clock::now(), subsystem_, category_, level, std::string(message)});
  if (level == Level::debug && !debugLeavesProcess()) return;
  if (stderrEnabled()) toStderr(stderrLine(level, message));
  if (form_.syslog && syslogEnabled()) {
    toSyslog(level, "[" + subsystem_ + ":" + category_ + "] " + std::string(message));
  }
}

std::string Logger::stderrLine(Level level, std::string_view message) const {
  switch (form_.stderrForm) {
    case Form::Stderr::full:
      return "[" + subsystem_ + ":" + category_ + "] " + std::string(levelName(level)) + ": " + std::string(message);
    case Form::Stderr::tagged: return "[" + category_ + "] " + std::string(message);
    case Form::Stderr::bare: return std::string(message);
  }
  return std::string(message);
}

void console(std::string_view line) {
  remember(Entry{std::chrono::system_clock::now(), kConsoleSubsystem, "", Level::notice, std::string(line)});
  if (stderrEnabled()) toStderr(std::string(line));
}

std::vector<Entry> recent(const Query& query) {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  std::vector<Entry> out;
  for (const Entry& e : r.entries) {
    if (query.since && e.time < *query.since) continue;
    if (query.until && e.time > *query.until) continue;
    if (query.subsystem && e.subsystem != *query.subsystem) continue;
    out.push_back(e);
  }
  return out;
}

std::size_t ringCapacity() { return kRingCapacity; }

void clearRing() {
  Ring& r = ring();
  std::lock_guard lock(r.mutex);
  r.entries.clear();
}

void setStderrEnabled(bool on) { stderrEnabled() = on; }
void setSyslogEnabled(bool on) { syslogEnabled() = on; }

std::string_view levelName(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::notice: return "notice";
    case Level::error: return "error";
    case Level::fault: return "fault";
  }
  return "notice";
}

}  // namespace qv::log
