#pragma once
// The one reconnect delay rule of the sender: doubling from 2 s up to 30 s, varied by up to ±15 %.

class KZReconnectBackoff {
 public:
  KZReconnectBackoff() = delete;

  static constexpr double baseDelaySeconds = 2;
  static constexpr int largestExponent = 6;
  static constexpr double largestDelaySeconds = 30;
  static constexpr double smallestDelaySeconds = 1;
  static constexpr double jitterFraction = 0.15;

  // `failedAttempt` counts from 1 (smaller counts as 1); `jitter` is clamped into -1...1, a NaN counts as 1.
  static double delaySeconds(int failedAttempt, double jitter);
};
