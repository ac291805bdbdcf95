#pragma once
// A lock-free single-producer, single-consumer byte queue: the UI thread pushes whole MIDI
// messages, the audio thread pops whatever has arrived at the start of each block. No
// allocation, no lock, no system call on either side.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zephyra::platform {

template <std::size_t Capacity>
class SpscByteQueue {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  // Producer: all bytes or none (false when they do not fit), so a message never arrives cut.
  bool push(const std::uint8_t* data, std::size_t n) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (n > Capacity - (head - tail)) return false;
    for (std::size_t i = 0; i < n; ++i) buf_[(head + i) & (Capacity - 1)] = data[i];
    head_.store(head + n, std::memory_order_release);
    return true;
  }

  // Consumer: up to max bytes; the number taken.
  std::size_t pop(std::uint8_t* out, std::size_t max) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t n = head - tail;
    if (n > max) n = max;
    for (std::size_t i = 0; i < n; ++i) out[i] = buf_[(tail + i) & (Capacity - 1)];
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Either side: the bytes waiting (a snapshot).
  std::size_t size() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }

 private:
  std::array<std::uint8_t, Capacity> buf_{};
  alignas(64) std::atomic<std::size_t> head_{0};  // next write position (producer)
  alignas(64) std::atomic<std::size_t> tail_{0};  // next read position (consumer)
};

}  // namespace zephyra::platform
