#include "sender/service/interface_change_watcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/log/log.h"

namespace {

int openRouteSocket() {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

KXInterfaceChangeWatcher::KXInterfaceChangeWatcher(qv::dispatch::Scheduler& scheduler, QObject* parent)
    : QObject(parent), scheduler_(scheduler) {}

KXInterfaceChangeWatcher::~KXInterfaceChangeWatcher() {
  if (pendingFire_) scheduler_.cancel(*pendingFire_);
  notifier_.reset();
  if (socket_ >= 0) ::close(socket_);
}

void KXInterfaceChangeWatcher::start(std::function<void()> onChange) {
  if (socket_ >= 0) return;
  onChange_ = std::move(onChange);
  socket_ = openRouteSocket();
  if (socket_ < 0) {
    // Refreshes then come only when start-up, a view or the automation asks.
    qv::log::Logger("com.quorvastine.sender", "network")
        .error("interface change watcher unavailable: " + std::string(std::strerror(errno)));
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &KXInterfaceChangeWatcher::drain);
}

void KXInterfaceChangeWatcher::drain() {
  // Every message is a change; their contents do not matter, only that the burst goes on.
  std::array<char, 16384> buffer;
  bool changed = false;
  while (::recv(socket_, buffer.data(), buffer.size(), 0) > 0) changed = true;
  // ENOBUFS: notices were lost, which is a change too.
  if (changed || errno == ENOBUFS) scheduleFire();
}

void KXInterfaceChangeWatcher::scheduleFire() {
  if (pendingFire_) scheduler_.cancel(*pendingFire_);
  pendingFire_ = scheduler_.schedule(kSettle, [self = QPointer(this)] {
    if (!self) return;
    self->pendingFire_.reset();
    if (self->onChange_) self->onChange_();
  });
}
