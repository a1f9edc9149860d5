#include "sender/session/session_capture_services_live.h"

#include "sender/session/display_sender_session.h"

namespace {

class SessionCaptureServices final : public KXSessionCaptureServices {
 public:
  explicit SessionCaptureServices(KXDisplaySenderSession& session) : session_(session) {}

  void scheduleCaptureRestart(const std::string& reason, double delaySeconds, bool onlyIfUnhealthy) override {
    session_.scheduleCaptureRestart(reason, delaySeconds, onlyIfUnhealthy);
  }
  void scheduleVirtualDisplayRestoreFromFallback(const std::string& reason, double delaySeconds) override {
    session_.scheduleVirtualDisplayRestoreFromFallback(reason, delaySeconds);
  }
  std::optional<KXVideoPipelineDiagnostics> pipelineDiagnostics() override { return session_.pipelineDiagnostics(); }
  void startCapture(const KXMonitorDisplayProfile& profile, std::function<void(bool)> completion) override {
    session_.startCaptureForBringUp(profile, std::move(completion));
  }
  void teardownCapturePipelineOnly() override { session_.teardownCapturePipelineOnly(); }

 private:
  KXDisplaySenderSession& session_;
};

}  // namespace

std::unique_ptr<KXSessionCaptureServices> kxSessionCaptureServices(KXDisplaySenderSession& session) {
  return std::make_unique<SessionCaptureServices>(session);
}
