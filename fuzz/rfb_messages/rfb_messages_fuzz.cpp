// Arbitrary server bytes after a valid 3.8 handshake go through the message loop and the
// decoders. Besides crashes, a single allocation above the largest one the limits allow (a
// framebuffer resized to the 16-megapixel limit, 64 MiB) aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/wire.hpp"

namespace {

// The framebuffer's bytes and, in the same block, the shared buffer's control block.
constexpr std::size_t kLargestAllowedAllocation = (64u << 20) + 64;

void* checked_allocation(std::size_t size) {
  if (size > kLargestAllowedAllocation) {
    std::fprintf(stderr, "allocation of %zu bytes exceeds the decoder limits\n", size);
    std::abort();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

// ServerInit of 64 × 48 after version 3.8 and security None.
const std::vector<std::uint8_t> kHandshake = [] {
  std::vector<std::uint8_t> bytes = {'R',  'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8',
                                     '\n', 1,   1,   0,   0,   0,   0,   0,   64,  0,   48};
  const std::uint8_t format[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
  bytes.insert(bytes.end(), format, format + 16);
  bytes.insert(bytes.end(), {0, 0, 0, 4, 'f', 'u', 'z', 'z'});
  return bytes;
}();

}  // namespace

void* operator new(std::size_t size) {
  return checked_allocation(size);
}
void* operator new[](std::size_t size) {
  return checked_allocation(size);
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> input(kHandshake);
  input.insert(input.end(), data, data + size);
  remote::rfb::MemoryStream stream(input);
  auto init = remote::rfb::run_handshake(stream, std::nullopt);
  if (!init) {
    std::abort();  // the fixed handshake must always pass
  }
  remote::rfb::Framebuffer framebuffer(init->width, init->height);
  remote::rfb::DecoderState decoders;
  for (;;) {
    auto type = remote::rfb::wire::read_u8(stream);
    if (!type) {
      break;
    }
    auto message = remote::rfb::dispatch_server_message(stream, *type, framebuffer, decoders);
    if (!message) {
      break;
    }
    if (message->update) {
      const auto snapshot = framebuffer.snapshot();  // as the session publishes, forcing a copy next time
      (void)snapshot;
    }
  }
  return 0;
}
