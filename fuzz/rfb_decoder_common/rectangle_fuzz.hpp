#pragma once
// The body shared by the per-decoder fuzz targets: arbitrary bytes as a run of rectangles of
// one encoding on a 64 × 48 framebuffer, each a 4-byte header (x, y, width, height, one byte
// each, so rectangles also reach past the edges) and then whatever the decoder reads. The
// decoders' state lives across the rectangles as it does across a connection's updates, and a
// snapshot is taken now and then so that copy-on-write is exercised. Besides crashes, an
// allocation above the largest the limits allow for this framebuffer (a 4 MiB Tight JPEG
// buffer, doubled for slack) aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/rectangle.hpp"

namespace rfb_fuzz {

inline constexpr std::size_t kLargestAllowedAllocation = 8u << 20;

inline void* checked_allocation(std::size_t size) {
  if (size > kLargestAllowedAllocation) {
    std::fprintf(stderr, "allocation of %zu bytes exceeds the decoder limits\n", size);
    std::abort();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

template <class Decode>
int fuzz_rectangles(std::int32_t encoding, const std::uint8_t* data, std::size_t size, Decode decode) {
  remote::rfb::MemoryStream stream(std::span(data, size));
  remote::rfb::Framebuffer framebuffer(64, 48);
  remote::rfb::DecoderState state;
  for (int i = 0; i < 64; ++i) {
    auto head = remote::rfb::wire::read_array<4>(stream);
    if (!head) {
      break;
    }
    const remote::rfb::RectangleHeader rect{(*head)[0], (*head)[1], (*head)[2], (*head)[3], encoding};
    if (!decode(stream, framebuffer, remote::rfb::kClientPixelFormat, rect, state)) {
      break;
    }
    if (i % 2 == 1) {
      const auto held = framebuffer.snapshot();
      (void)held;
    }
  }
  return 0;
}

}  // namespace rfb_fuzz

void* operator new(std::size_t size) {
  return rfb_fuzz::checked_allocation(size);
}
void* operator new[](std::size_t size) {
  return rfb_fuzz::checked_allocation(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
