#include "session_driver.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "sender/shell/wiring/standard_session_environment.h"

namespace {

std::string hexType(KXMonitorPacketType type) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", rawValue(type));
  return text;
}

void printLine(const nlohmann::ordered_json& line) {
  std::fputs((line.dump() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

SessionDriver::SessionDriver(DriverOptions options, std::string pairingPIN)
    : options_(std::move(options)), pairingPIN_(std::move(pairingPIN)) {}

void SessionDriver::start() {
  started_ = std::chrono::steady_clock::now();
  KXSessionEnvironment environment = kxStandardSessionEnvironment();
  environment.host = &host_;
  environment.receiverPort = options_.port;
  session_ = std::make_unique<KXDisplaySenderSession>(KXDisplaySenderLanguage::english, false, true, true, true, false,
                                                      std::move(environment));
  host_.session = session_.get();
  KXDisplaySenderSession& session = *session_;

  QObject::connect(&session, &KXDisplaySenderSession::statusTextChanged, this, [this] { statusChanged(); });
  // Queued: the session schedules its reconnect after the stop that announces the link is down.
  for (auto signal : {&KXDisplaySenderSession::isConnectedChanged, &KXDisplaySenderSession::isDialingChanged,
                      &KXDisplaySenderSession::isReconnectPendingChanged}) {
    QObject::connect(&session, signal, this, [this] { checkEnded(); }, Qt::QueuedConnection);
  }
  QObject::connect(&session, &KXDisplaySenderSession::packetSent, this,
                   [this](KXMonitorPacketType type, std::size_t bytes) {
                     printLine({{"t", elapsed()}, {"event", "sent"}, {"type", hexType(type)}, {"bytes", bytes}});
                   });
  QObject::connect(&session, &KXDisplaySenderSession::packetReceived, this,
                   [this](KXMonitorPacketType type, std::size_t bytes) {
                     printLine({{"t", elapsed()}, {"event", "received"}, {"type", hexType(type)}, {"bytes", bytes}});
                   });

  session.setCapturePreset(options_.preset);
  session.setCaptureSource(options_.source);
  session.setCodecPreference(options_.codec);
  session.setThunderboltStreamMode(options_.picture);
  session.setPairingPIN(pairingPIN_);
  session.setReceiverIP(options_.host);
  const std::string local =
      options_.localIP.empty() ? localAddressToward(options_.host).value_or("") : options_.localIP;
  if (local.empty()) {
    std::fprintf(stderr, "qv-session-driver: no local address toward %s\n", options_.host.c_str());
    finish(2);
    return;
  }
  session.setLocalInterfaceIP(local);
  if (options_.seconds) {
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(*options_.seconds * 1000)), Qt::PreciseTimer,
                       this, [this] { timeIsUp(); });
  }
  // Without the automatic reconnect, one dial: any ending of this link ends the run.
  session.connect(options_.autoReconnect);
  checkEnded();
}

// The session re-announces its status when it refreshes its texts; only changes are reported.
void SessionDriver::statusChanged() {
  const std::string key = session_->statusState().key();
  if (session_->statusText() == lastStatusText_ && key == lastStatusKey_) return;
  lastStatusText_ = session_->statusText();
  lastStatusKey_ = key;
  printLine({{"t", elapsed()}, {"event", "status"}, {"status", lastStatusText_}, {"key", key}});
}

// The link is over when the session is neither dialling nor connected, nor waiting to dial again.
void SessionDriver::checkEnded() {
  if (stopping_ || finished_ || session_->isDialing() || session_->isConnected() || session_->isReconnectPending()) {
    return;
  }
  finish(1);
}

void SessionDriver::timeIsUp() {
  if (finished_) return;
  stopping_ = true;
  session_->stop(true, KXDisplaySenderSession::kReasonUserStop, [this] { finish(0); });
}

void SessionDriver::finish(int code) {
  if (finished_) return;
  finished_ = true;
  // Leave the event loop after the current event, so that a completion can return first.
  QTimer::singleShot(0, QCoreApplication::instance(), [code] { QCoreApplication::exit(code); });
}

double SessionDriver::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}
