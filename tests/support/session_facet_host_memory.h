#pragma once
// A facet host with no session behind it: a connected link, default capture settings, no profile, a
// capture that starts; every announcement, packet, status and stop is recorded.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/clock.h"
#include "sender/facethost/session_facet_host.h"
#include "sender/link/wire/monitor_protocol.h"

class KXMemoryFacetHost : public KXSessionFacetHost {
 public:
  explicit KXMemoryFacetHost(qv::dispatch::Scheduler& scheduler) : scheduler_(scheduler) {}

  void announce(KXSessionProperty property) override {
    announced.push_back(property);
    if (onAnnounce) onAnnounce(property);
  }
  void sendSealed(KXBytes packet) override { sentTypes.push_back(packet.at(KXMonitorProtocol::kLengthFieldSize)); }
  bool isConnected() const override { return connected; }
  const std::string& receiverIP() const override { return ip; }

  KXDisplaySenderLanguage language() const override { return KXDisplaySenderLanguage::english; }
  qv::dispatch::Scheduler& scheduler() const override { return scheduler_; }
  void setStatus(const KXDisplaySenderStatusState& state) override { statuses.push_back(state); }
  void endSession(std::optional<KXDisplaySenderStatusState>, bool, const std::string& reason) override {
    endings.push_back(reason);
  }
  void suspendAutomaticReconnect(std::string_view) override {}

  std::shared_ptr<const void> currentLink() const override { return connected ? link : nullptr; }
  const std::string& selectedReceiverID() const override { return receiverID; }
  std::optional<KXDiscoveredReceiver> boundReceiver() const override { return std::nullopt; }
  bool receiverSupportsOwnDesktop() const override { return false; }

  KXDisplayCaptureSource captureSource() const override { return source; }
  KXDisplayCapturePreset capturePreset() const override { return preset; }
  bool matchRenderToStream() const override { return true; }
  bool verboseDisplayLogging() const override { return false; }
  const std::optional<KXMonitorDisplayProfile>& activeProfile() const override { return profile; }

  std::uint64_t captureRestartGeneration() const override { return 0; }
  bool isRecoveringCaptureInterruption() const override { return false; }
  bool isRestartingCaptureAfterWake() const override { return false; }
  bool sessionAckSent() const override { return false; }
  bool captureBlockedByScreenRecordingPermission() const override { return false; }
  void startFirstCapture(const KXMonitorDisplayProfile&, std::function<void(bool)> completion) override {
    completion(true);
  }
  QCoro::Task<bool> startCapture(KXMonitorDisplayProfile) override { co_return true; }
  void stopCapturePipeline() override {}
  void beginCaptureActivity(bool) override {}
  void updateStreamingStatusAfterCaptureStart() override {}
  void capturedDisplayRemoved(std::uint32_t) override {}

  std::vector<KXSessionProperty> announced;
  std::vector<std::uint8_t> sentTypes;
  std::function<void(KXSessionProperty)> onAnnounce;
  std::vector<KXDisplaySenderStatusState> statuses;
  std::vector<std::string> endings;
  bool connected = true;
  std::string ip = "169.254.10.2";
  std::string receiverID;
  KXDisplayCaptureSource source = KXDisplayCaptureSource::extendedDesktop;
  KXDisplayCapturePreset preset = KXDisplayCapturePreset::standard1440p;
  std::optional<KXMonitorDisplayProfile> profile;
  std::shared_ptr<const bool> link = std::make_shared<const bool>(true);

 private:
  qv::dispatch::Scheduler& scheduler_;
};
