#pragma once
// Whether one more frame may go to the encoder, so that at most a couple of frames wait between capture
// and wire.

namespace KXVideoQueueBudget {

// Both limits are used within 1…64.
bool canEncode(int pending, int inFlight, int packetLimit, int encodeLimit);

// A limit as the budget uses it.
int clampedLimit(int limit);

}  // namespace KXVideoQueueBudget
