/*
 * Runs the opening exchange over one stream, step by step, and stops at the first error. The
 * server's init data is held until the client's two settings messages are sent, then returned.
 */
#include "remote/rfb/handshake.hpp"

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/security.hpp"
#include "remote/rfb/version.hpp"

namespace remote::rfb {

Result<ServerInit> run_handshake(ByteStream& stream, const std::optional<varn_base::SecretString>& password,
                                 VncQuality quality) {
  auto minor = exchange_versions(stream);
  if (!minor) {
    return std::unexpected(minor.error());
  }
  // The negotiated minor version is passed on because the security exchange depends on it.
  if (auto secured = perform_security_handshake(stream, *minor, password); !secured) {
    return std::unexpected(secured.error());
  }
  if (auto sent = send_client_init(stream); !sent) {
    return std::unexpected(sent.error());
  }
  auto init = read_server_init(stream);
  if (!init) {
    return init;
  }
  // Sent before the caller requests any update, so pixels arrive in the layout the decoders
  // expect.
  if (auto sent = send_set_pixel_format(stream); !sent) {
    return std::unexpected(sent.error());
  }
  if (auto sent = send_set_encodings(stream, quality); !sent) {
    return std::unexpected(sent.error());
  }
  return init;
}

}  // namespace remote::rfb
