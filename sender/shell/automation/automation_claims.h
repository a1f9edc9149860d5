#pragma once
// Which automation request is the newest for each session: every connect flow takes a number when it
// picks its session, and after each wait acts on the session only while its number is still the newest.
// Main thread only.

#include <QUuid>
#include <cstdint>

class KXAutomationClaims {
 public:
  KXAutomationClaims() = delete;

  // A number above every earlier one, recorded as the session's newest.
  static std::uint64_t claim(const QUuid& session);
  // The session's newest number; 0 when none was taken.
  static std::uint64_t newest(const QUuid& session);
  static bool isNewest(const QUuid& session, std::uint64_t number);
};
