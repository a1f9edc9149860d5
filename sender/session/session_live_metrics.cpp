#include "sender/session/session_live_metrics.h"

void KXSessionLiveMetrics::setSenderFPS(double fps) {
  senderFPS_ = fps;
  emit senderFPSChanged();
}
