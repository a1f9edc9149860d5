#pragma once
// Runs one session: dials, reports every status change and every packet as one JSON object per line on
// stdout, stops the session as the user does when the time is up (exit code 0), and ends with exit code 1
// when the session ends on its own (with the automatic reconnect: when it ends and no reconnect is pending).

#include <QObject>
#include <chrono>
#include <memory>
#include <string>

#include "driver_options.h"
#include "sender/session/display_sender_session.h"
#include "sender/service/types/session_host.h"

class SessionDriver : public QObject {
  Q_OBJECT

 public:
  SessionDriver(DriverOptions options, std::string pairingPIN);

  // Starts the session; the application quits with the driver's exit code.
  void start();

 private:
  // The service for a single session: connected while that session is.
  class SingleSessionHost final : public KXSessionHost {
   public:
    bool anyConnected() const override { return session && (session->isConnected() || session->isStreaming()); }
    std::vector<KXDiscoveredReceiver> discoveredReceivers() const override { return {}; }
    const KXDisplaySenderSession* session = nullptr;
  };

  void statusChanged();
  void checkEnded();
  void timeIsUp();
  void finish(int code);
  double elapsed() const;

  DriverOptions options_;
  std::string pairingPIN_;
  SingleSessionHost host_;
  std::unique_ptr<KXDisplaySenderSession> session_;
  std::chrono::steady_clock::time_point started_;
  std::string lastStatusText_;
  std::string lastStatusKey_;
  bool stopping_ = false;
  bool finished_ = false;
};
