#pragma once
// In-memory capture: no capture runs; every request is recorded.

#include <string>
#include <vector>

#include "sender/pipeline/session_capture_services.h"

class KXMemoryCaptureServices final : public KXSessionCaptureServices {
 public:
  struct Request {
    std::string reason;
    double delaySeconds = 0;
    bool onlyIfUnhealthy = false;
    bool operator==(const Request&) const = default;
  };

  void scheduleCaptureRestart(const std::string& reason, double delaySeconds, bool onlyIfUnhealthy) override {
    captureRestarts.push_back({reason, delaySeconds, onlyIfUnhealthy});
  }
  void scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds) override {
    fallbackRestores.push_back({reason, delaySeconds, false});
  }
  std::optional<KXVideoPipelineDiagnostics> pipelineDiagnostics() override { return diagnostics; }

  std::vector<Request> captureRestarts;
  std::vector<Request> fallbackRestores;
  std::optional<KXVideoPipelineDiagnostics> diagnostics;  // none: no pipeline
};
