#pragma once
// The link's byte buffer: a std::vector of bytes whose resize leaves new bytes uninitialised, so that a frame
// allocated at its final size is written once, by its producer, with no zero-fill pass before it.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class KXUninitializedAllocator : public std::allocator<T> {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = KXUninitializedAllocator<U>;
  };

  KXUninitializedAllocator() = default;
  template <class U>
  KXUninitializedAllocator(const KXUninitializedAllocator<U>&) noexcept {}

  // Value-initialisation by the container becomes default-initialisation: bytes are left as they are.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
};

using KXBytes = std::vector<std::uint8_t, KXUninitializedAllocator<std::uint8_t>>;

// A buffer holding a copy of `bytes`, copied with one memcpy.
KXBytes makeBytes(std::span<const std::uint8_t> bytes);
