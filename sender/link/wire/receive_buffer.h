#pragma once
// The bytes received on a link and not yet parsed. Whole frames are taken off the front by moving a read
// offset; the unread tail is moved to the front only when the consumed prefix is at least as large as it,
// so receiving and draining n bytes costs O(n) however the bytes arrive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class KXReceiveBuffer {
 public:
  KXReceiveBuffer() = default;
  KXReceiveBuffer(KXReceiveBuffer&&) noexcept = default;
  KXReceiveBuffer& operator=(KXReceiveBuffer&&) noexcept = default;

  void append(std::span<const std::uint8_t> bytes);
  // The unread bytes; valid until the next append, consume or clear.
  std::span<const std::uint8_t> readable() const { return {storage_.get() + readOffset_, size()}; }
  std::size_t size() const { return end_ - readOffset_; }
  bool empty() const { return end_ == readOffset_; }
  // Drops the first `count` unread bytes; `count` must not exceed size().
  void consume(std::size_t count);
  void clear();

 private:
  void compact();
  void grow(std::size_t required);

  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;
  std::size_t readOffset_ = 0;
  std::size_t end_ = 0;
};
