#pragma once
// ClientInit and ServerInit. The server's pixel format and desktop name are read and dropped:
// the client always switches the server to its own format, and the name is shown nowhere.
#include <cstdint>

#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb {

inline constexpr std::uint32_t kMaxServerNameBytes = 16'384;
inline constexpr std::uint64_t kMaxFramebufferPixels = 16'777'216;

struct ServerInit {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  friend bool operator==(const ServerInit&, const ServerInit&) = default;
};

// The shared flag is always 1: other viewers of the desktop stay connected.
Result<void> send_client_init(ByteStream& stream);

// Checks the name length, then the size, before reading the name.
Result<ServerInit> read_server_init(ByteStream& stream);

}  // namespace remote::rfb
