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
  void startCapture(const KXMonitorDisplayProfile& profile, std::function<void(bool)> completion) override {
    captureStarts.push_back(profile.receiverName);
    completion(startResults.empty() ? true : takeFirst(startResults));
  }
  void teardownCapturePipelineOnly() override { ++pipelineTeardowns; }

  std::vector<Request> captureRestarts;
  std::vector<Request> fallbackRestores;
  std::optional<KXVideoPipelineDiagnostics> diagnostics;  // none: no pipeline
  std::vector<std::string> captureStarts;  // the receiver name of each start
  std::vector<bool> startResults;          // answers to the next starts; true once used up
  int pipelineTeardowns = 0;

 private:
  static bool takeFirst(std::vector<bool>& results) {
    const bool first = results.front();
    results.erase(results.begin());
    return first;
  }
};
