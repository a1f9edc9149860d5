#include "sender/link/wire/receive_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void KXReceiveBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (readOffset_ > 0 && readOffset_ >= size()) compact();
  if (capacity_ - end_ < bytes.size()) grow(end_ + bytes.size());
  std::memcpy(storage_.get() + end_, bytes.data(), bytes.size());
  end_ += bytes.size();
}

void KXReceiveBuffer::consume(std::size_t count) {
  assert(count <= size());
  readOffset_ += count;
  if (readOffset_ == end_) readOffset_ = end_ = 0;
}

void KXReceiveBuffer::clear() { readOffset_ = end_ = 0; }

void KXReceiveBuffer::compact() {
  const std::size_t unread = size();
  if (unread > 0) std::memmove(storage_.get(), storage_.get() + readOffset_, unread);
  readOffset_ = 0;
  end_ = unread;
}

void KXReceiveBuffer::grow(std::size_t required) {
  const std::size_t capacity = std::max(required, capacity_ * 2);
  auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  const std::size_t unread = size();
  if (unread > 0) std::memcpy(storage.get(), storage_.get() + readOffset_, unread);
  storage_ = std::move(storage);
  capacity_ = capacity;
  readOffset_ = 0;
  end_ = unread;
}
