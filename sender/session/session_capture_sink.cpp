#include "sender/session/session_capture_sink.h"

#include <cerrno>

#include "sender/link/wire/monitor_protocol.h"

namespace {

class SessionVideoSink final : public KXVideoPacketSink {
 public:
  SessionVideoSink(std::shared_ptr<KZSecureSession> secureSession, std::weak_ptr<KZSecureTransport> connection,
                   std::function<void(KXMonitorPacketType, std::size_t)> onHandedOver)
      : secureSession_(std::move(secureSession)),
        connection_(std::move(connection)),
        onHandedOver_(std::move(onHandedOver)) {}

  void send(KXBytes frame, Completion completion) override {
    std::shared_ptr<KZSecureTransport> connection = connection_.lock();
    if (!connection || frame.size() < KXMonitorProtocol::kHeaderSize) {
      completion(KXVideoSendResult{KXVideoSendResult::Outcome::dropped, {}});
      return;
    }
    const auto type = static_cast<KXMonitorPacketType>(frame[KXMonitorProtocol::kLengthFieldSize]);
    if (onHandedOver_) onHandedOver_(type, frame.size());
    secureSession_->sendPlainFramedPacket(
        std::move(frame), std::move(connection),
        [completion = std::move(completion)](std::optional<KZSecureSendError> error) {
          if (!error) {
            completion(KXVideoSendResult{});
          } else if (error->kind == KZSecureSendError::Kind::connection) {
            // The channel reports the failure as text; the pipeline only needs to know it was the link's.
            completion(KXVideoSendResult{KXVideoSendResult::Outcome::failed, qv::net::Error::posix(EPIPE)});
          } else {
            completion(KXVideoSendResult{KXVideoSendResult::Outcome::dropped, {}});
          }
        });
  }

 private:
  std::shared_ptr<KZSecureSession> secureSession_;
  std::weak_ptr<KZSecureTransport> connection_;
  std::function<void(KXMonitorPacketType, std::size_t)> onHandedOver_;
};

}  // namespace

std::shared_ptr<KXVideoPacketSink> makeSessionVideoSink(
    std::shared_ptr<KZSecureSession> secureSession, std::weak_ptr<KZSecureTransport> connection,
    std::function<void(KXMonitorPacketType, std::size_t)> onHandedOver) {
  return std::make_shared<SessionVideoSink>(std::move(secureSession), std::move(connection), std::move(onHandedOver));
}
