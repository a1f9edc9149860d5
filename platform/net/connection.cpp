#include "platform/net/connection.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/net/connection_core.h"

namespace qv::net {
namespace {

int makeWakeFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  return fd;
}

}  // namespace

Connection::Core::Core(Endpoint remoteEndpoint, std::string local, dispatch::SerialQueue& deliveryQueue)
    : remote(std::move(remoteEndpoint)), localAddress(std::move(local)), queue(deliveryQueue), wakeFd(makeWakeFd()) {}

Connection::Core::~Core() {
  if (fd >= 0) ::close(fd);
  ::close(wakeFd);
}

void Connection::Core::report(State state) {
  queue.async([core = shared_from_this(), state = std::move(state)] {
    StateHandler handler;
    {
      std::lock_guard lock(core->mutex);
      handler = core->stateHandler;
    }
    if (handler) handler(state);
  });
}

void Connection::Core::completeSend(SendCompletion completion, std::optional<Error> error) {
  if (!completion) return;
  queue.async([completion = std::move(completion), error] { completion(error); });
}

void Connection::Core::completeReceive(ReceiveCompletion completion, Bytes chunk, bool isComplete,
                                       std::optional<Error> error) {
  queue.async([completion = std::move(completion), chunk = std::move(chunk), isComplete, error]() mutable {
    completion(std::move(chunk), isComplete, error);
  });
}

void Connection::Core::end(State::Kind kind, std::optional<Error> error) {
  phase = Phase::ended;
  endError = kind == State::Kind::cancelled ? Error::cancelled() : error;
  for (PendingSend& send : sends) completeSend(std::move(send.completion), endError);
  sends.clear();
  for (PendingReceive& receive : receives) completeReceive(std::move(receive.completion), {}, false, endError);
  receives.clear();
  report({kind, error});
}

void Connection::Core::wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);  // full counter: already awake
}

Connection::Connection(Endpoint remote, std::string localAddress, dispatch::SerialQueue& queue)
    : core_(std::make_shared<Core>(std::move(remote), std::move(localAddress), queue)) {}

Connection::~Connection() {
  cancel();
  if (io_.joinable()) io_.join();
}

void Connection::setStateHandler(StateHandler handler) {
  std::lock_guard lock(core_->mutex);
  core_->stateHandler = std::move(handler);
}

void Connection::start() {
  {
    std::lock_guard lock(core_->mutex);
    if (core_->phase != Core::Phase::idle || core_->cancelRequested) return;
    core_->phase = Core::Phase::dialling;
    core_->report({State::Kind::preparing, std::nullopt});
  }
  io_ = std::thread(runConnectionIo, core_);
}

void Connection::send(SendBuffer data, SendCompletion completion) {
  enqueueSend(std::move(data), false, std::move(completion));
}

void Connection::sendFinal(SendBuffer data, SendCompletion completion) {
  enqueueSend(std::move(data), true, std::move(completion));
}

void Connection::enqueueSend(SendBuffer data, bool isFinal, SendCompletion completion) {
  std::lock_guard lock(core_->mutex);
  if (core_->endError) {
    core_->completeSend(std::move(completion), core_->endError);
    return;
  }
  core_->sends.push_back({std::move(data), 0, isFinal, std::move(completion)});
  core_->wake();
}

void Connection::receive(std::size_t maximumLength, ReceiveCompletion completion) {
  std::lock_guard lock(core_->mutex);
  if (core_->endError) {
    core_->completeReceive(std::move(completion), {}, false, core_->endError);
  } else if (core_->peerClosed) {
    core_->completeReceive(std::move(completion), {}, true, std::nullopt);
  } else {
    core_->receives.push_back({std::max<std::size_t>(maximumLength, 1), std::move(completion)});
    core_->wake();
  }
}

void Connection::cancel() {
  std::lock_guard lock(core_->mutex);
  if (core_->cancelRequested) return;
  core_->cancelRequested = true;
  if (core_->phase == Core::Phase::ended) {
    core_->endError = Error::cancelled();
    core_->report({State::Kind::cancelled, std::nullopt});
  } else {
    core_->end(State::Kind::cancelled, std::nullopt);
  }
  core_->wake();
}

const Endpoint& Connection::remote() const { return core_->remote; }

const std::string& Connection::localAddress() const { return core_->localAddress; }

int Connection::nativeHandle() const {
  std::lock_guard lock(core_->mutex);
  return core_->fd;
}

}  // namespace qv::net
