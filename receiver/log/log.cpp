#include "receiver/log/log.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct tag_entry {
  const char* name;
  bool syslog;
};

// In the order of kx_log_tag.
constexpr tag_entry kTags[] = {
    {"main", false},    {"net", false},     {"sec", false},       {"dec", false},         {"tile", false},
    {"disp", false},    {"display", false}, {"bonjour", false},   {"identity", false},    {"mic", false},
    {"cam", false},     {"audio", false},   {"input", false},     {"own-desktop", false}, {"power", false},
    {"privacy", false}, {"menu", false},    {"connection", true},
};
static_assert(std::size(kTags) == KX_LOG_TAG_COUNT, "one entry per tag");

std::vector<qv::log::Logger> make_loggers(qv::log::Form::Stderr form) {
  std::vector<qv::log::Logger> loggers;
  for (const tag_entry& t : kTags) loggers.emplace_back(KX_LOG_SUBSYSTEM, t.name, qv::log::Form{form, t.syslog});
  return loggers;
}

const qv::log::Logger& logger(kx_log_tag tag, qv::log::Form::Stderr form) {
  static const std::vector<qv::log::Logger> tagged = make_loggers(qv::log::Form::Stderr::tagged);
  static const std::vector<qv::log::Logger> bare = make_loggers(qv::log::Form::Stderr::bare);
  return (form == qv::log::Form::Stderr::bare ? bare : tagged)[tag];
}

std::string format_text(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return {};
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void write_tagged(qv::log::Level level, kx_log_tag tag, const char* format, va_list args) {
  logger(tag, qv::log::Form::Stderr::tagged).write(level, format_text(format, args));
}

}  // namespace

void kx_log_info(kx_log_tag tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_tagged(qv::log::Level::info, tag, format, args);
  va_end(args);
}

void kx_log_notice(kx_log_tag tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_tagged(qv::log::Level::notice, tag, format, args);
  va_end(args);
}

void kx_log_error(kx_log_tag tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_tagged(qv::log::Level::error, tag, format, args);
  va_end(args);
}

void kx_log_bare(qv::log::Level level, kx_log_tag tag, const char* text) {
  logger(tag, qv::log::Form::Stderr::bare).write(level, text);
}
