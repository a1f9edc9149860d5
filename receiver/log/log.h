#pragma once
// The receiver's log: every line under its module's tag, on stderr as "[tag] text" and in the log ring
// (subsystem "com.quorvastine.receiver", the tag as category). Only connection events reach the system log.

#include "platform/log/log.h"

enum kx_log_tag {
  KX_LOG_MAIN,
  KX_LOG_NET,
  KX_LOG_SEC,
  KX_LOG_DEC,
  KX_LOG_TILE,
  KX_LOG_DISP,
  KX_LOG_DISPLAY,
  KX_LOG_BONJOUR,
  KX_LOG_IDENTITY,
  KX_LOG_MIC,
  KX_LOG_CAM,
  KX_LOG_AUDIO,
  KX_LOG_INPUT,
  KX_LOG_OWN_DESKTOP,
  KX_LOG_POWER,
  KX_LOG_PRIVACY,
  KX_LOG_MENU,
  KX_LOG_CONNECTION,
  KX_LOG_TAG_COUNT,
};

inline constexpr const char* KX_LOG_SUBSYSTEM = "com.quorvastine.receiver";

// printf-style; no newline at the end.
void kx_log_info(kx_log_tag tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kx_log_notice(kx_log_tag tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kx_log_error(kx_log_tag tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line whose text stands on stderr as it is, without the tag in front (a fixed text of its own, or one
// that carries its tag in another form); the ring still files it under the tag.
void kx_log_bare(qv::log::Level level, kx_log_tag tag, const char* text);
