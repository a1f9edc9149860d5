#include "sender/connection/reconnect_backoff.h"

#include <algorithm>
#include <cmath>

double KZReconnectBackoff::delaySeconds(int failedAttempt, double jitter) {
  const int exponent = std::clamp(failedAttempt - 1, 0, largestExponent);
  const double base = std::min(baseDelaySeconds * std::ldexp(1.0, exponent), largestDelaySeconds);
  const double boundedJitter = std::isnan(jitter) ? 1.0 : std::clamp(jitter, -1.0, 1.0);
  const double delay = base * (1 + jitterFraction * boundedJitter);
  return std::clamp(delay, smallestDelaySeconds, largestDelaySeconds);
}
