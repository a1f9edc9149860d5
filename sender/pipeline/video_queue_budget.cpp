#include "video_queue_budget.h"

#include <algorithm>

namespace KXVideoQueueBudget {

int clampedLimit(int limit) { return std::clamp(limit, 1, 64); }

bool canEncode(int pending, int inFlight, int packetLimit, int encodeLimit) {
  const int packets = clampedLimit(packetLimit);
  const int encodes = clampedLimit(encodeLimit);
  return pending >= 0 && inFlight >= 0 && pending < packets && inFlight < encodes && pending + inFlight < packets;
}

}  // namespace KXVideoQueueBudget
