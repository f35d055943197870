#pragma once
// The whole opening of a connection in its fixed order: versions, security, ClientInit,
// ServerInit, SetPixelFormat, SetEncodings. The first update request follows once the caller
// has its framebuffer.
#include <optional>
#include <string>

#include "platform/base/secret_string.hpp"
#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/server_init.hpp"

namespace remote::rfb {

Result<ServerInit> run_handshake(ByteStream& stream, const std::optional<varn_base::SecretString>& password,
                                 VncQuality quality = VncQuality::high);

}  // namespace remote::rfb
