/*
 * Sends the one-byte ClientInit, then parses the fixed 24-byte head of the server's answer and
 * skips the name behind it, leaving the stream at the first server message.
 */
#include "remote/rfb/server_init.hpp"

#include "remote/rfb/wire.hpp"

namespace remote::rfb {

Result<void> send_client_init(ByteStream& stream) {
  const std::uint8_t shared[1] = {1};
  return stream.write_all(shared);
}

Result<ServerInit> read_server_init(ByteStream& stream) {
  auto head = wire::read_array<24>(stream);
  if (!head) {
    return std::unexpected(head.error());
  }
  const ServerInit init{wire::load_u16(&(*head)[0]), wire::load_u16(&(*head)[2])};
  const std::uint32_t name_length = wire::load_u32(&(*head)[20]);
  if (name_length > kMaxServerNameBytes) {
    return invalid_data("RFB server name exceeds the 16 KiB limit");
  }
  // Widened before multiplying, because 65535 x 65535 would overflow int; 4096 x 4096 equals the
  // limit and passes.
  const std::uint64_t pixels = std::uint64_t{init.width} * init.height;
  if (pixels == 0 || pixels > kMaxFramebufferPixels) {
    return invalid_data("RFB framebuffer dimensions exceed the 16 megapixel limit");
  }
  if (auto name = skip_exact(stream, name_length); !name) {
    return std::unexpected(name.error());
  }
  return init;
}

}  // namespace remote::rfb
