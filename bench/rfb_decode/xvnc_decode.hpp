#pragma once
// Full-HD updates captured from a real Xvnc, and how fast this client and libvncclient decode
// them (updates per second of the decoding thread's CPU time).
#include <cstdint>
#include <optional>
#include <vector>

namespace rfb_bench {

struct CapturedUpdate {
  std::vector<std::uint8_t> bytes;  // from the server's version string to the end of the update
  std::size_t update_offset = 0;    // where the FramebufferUpdate's type byte is
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// The first full-screen update the server sends when offered `encodings` (plus Cursor).
std::optional<CapturedUpdate> capture_full_update(std::uint16_t port, const std::vector<std::int32_t>& encodings);

double remote_updates_per_second(const CapturedUpdate& update);
double libvncclient_updates_per_second(const CapturedUpdate& update);

}  // namespace rfb_bench
