#include "sender/shell/app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <stdexcept>

namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};
KXQuitSignals* installed = nullptr;

void onSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(pipeEnds[1], &byte, 1);
  errno = saved;
}

}  // namespace

KXQuitSignals* KXQuitSignals::install(QObject* parent) {
  if (installed == nullptr) installed = new KXQuitSignals(parent);
  return installed;
}

KXQuitSignals::KXQuitSignals(QObject* parent) : QObject(parent) {
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the quit signal pipe");
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &KXQuitSignals::drain);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
}

KXQuitSignals::~KXQuitSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
  delete notifier_;
  for (int& end : pipeEnds) {
    close(end);
    end = -1;
  }
  installed = nullptr;
}

void KXQuitSignals::drain() {
  char bytes[64];
  bool any = false;
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) any = true;
  if (any) emit quitRequested();
}
