#include "platform/frametrace/frame_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qv::frametrace {

namespace {

constexpr std::size_t kFlushBytes = 32 * 1024;
constexpr std::int64_t kFlushAfterNs = 500'000'000;

std::int64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Lines are kept in memory and written in bursts, so that tracing adds few system calls to what it times.
class Trace {
 public:
  explicit Trace(const char* path) : file_(path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr) {
    if (file_ == nullptr) return;
    // Unbuffered, so each burst is one append: both programs of a benchmark write one file.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    pending_.reserve(kFlushBytes * 2);
  }
  bool on() const { return file_ != nullptr; }

  // Writes what is pending; at exit too, where other threads may still mark.
  void flushNow() {
    std::lock_guard lock(mutex_);
    flush();
  }

  void add(const char* stage, std::int64_t id, std::int64_t detail) {
    const std::int64_t now = monotonicNs();
    char line[160];
    const int length = std::snprintf(line, sizeof line, "%s %lld %lld %lld\n", stage, static_cast<long long>(id),
                                     static_cast<long long>(detail), static_cast<long long>(now));
    if (length <= 0) return;
    std::lock_guard lock(mutex_);
    pending_.append(line, static_cast<std::size_t>(length) < sizeof line ? length : sizeof line - 1);
    if (pending_.size() >= kFlushBytes || now - lastFlushNs_ >= kFlushAfterNs) {
      flush();
      lastFlushNs_ = now;
    }
  }

 private:
  void flush() {
    std::fwrite(pending_.data(), 1, pending_.size(), file_);
    std::fflush(file_);
    pending_.clear();
  }

  std::FILE* file_;
  std::mutex mutex_;
  std::string pending_;
  std::int64_t lastFlushNs_ = 0;
};

// Never destroyed: threads may still mark while the process exits.
Trace& trace() {
  static Trace* const instance = [] {
    auto* created = new Trace(std::getenv("QV_FRAME_TRACE"));
    if (created->on()) std::atexit([] { trace().flushNow(); });
    return created;
  }();
  return *instance;
}

}  // namespace

bool enabled() { return trace().on(); }

void mark(const char* stage, std::int64_t id, std::int64_t detail) {
  Trace& t = trace();
  if (t.on()) t.add(stage, id, detail);
}

}  // namespace qv::frametrace
