#pragma once
// Logging by subsystem, category and level: to stderr and syslog, and into an in-memory ring that
// diagnostics reads back by time window and subsystem.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::log {

enum class Level { debug, info, notice, error, fault };

struct Entry {
  std::chrono::system_clock::time_point time;
  std::string subsystem;
  std::string category;
  Level level;
  std::string message;
};

// How a logger's lines leave the process besides the ring. A program whose console lines carry a bracketed
// module tag, or a fixed text of their own, keeps that form on stderr.
struct Form {
  enum class Stderr {
    full,    // "[subsystem:category] level: message"
    tagged,  // "[category] message"
    bare,    // "message"
  };
  Stderr stderrForm = Stderr::full;
  bool syslog = true;
};

// A named source of log lines, e.g. Logger("com.quorvastine.sender", "connection").
class Logger {
 public:
  Logger(std::string subsystem, std::string category, Form form = {});

  void debug(std::string_view message) const { write(Level::debug, message); }
  void info(std::string_view message) const { write(Level::info, message); }
  void notice(std::string_view message) const { write(Level::notice, message); }
  void error(std::string_view message) const { write(Level::error, message); }
  void fault(std::string_view message) const { write(Level::fault, message); }
  void write(Level level, std::string_view message) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string stderrLine(Level level, std::string_view message) const;

  std::string subsystem_;
  std::string category_;
  Form form_;
};

// A plain console line: to stderr as is, and into the ring under subsystem "console" (no category, level notice).
void console(std::string_view line);

// Every member that is set must match; `since` and `until` are inclusive.
struct Query {
  std::optional<std::chrono::system_clock::time_point> since;
  std::optional<std::chrono::system_clock::time_point> until;
  std::optional<std::string> subsystem;
};

// Entries in the ring that match, oldest first. The ring keeps the newest `ringCapacity()` entries.
std::vector<Entry> recent(const Query& query = {});
std::size_t ringCapacity();
void clearRing();

// Output switches: stderr is on unless QV_LOG_STDERR=0; syslog is on unless QV_LOG_SYSLOG=0.
// Debug lines go to stderr and syslog only when QV_LOG_DEBUG=1; they always reach the ring.
// stderr lines read as the logger's form says; syslog lines (ident "quorvastine") read "[subsystem:category] message".
void setStderrEnabled(bool on);
void setSyslogEnabled(bool on);

std::string_view levelName(Level level);

}  // namespace qv::log
