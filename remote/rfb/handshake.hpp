#pragma once
// The whole opening of a connection in its fixed order: versions, security, ClientInit,
// ServerInit, SetPixelFormat, SetEncodings. The first update request follows once the caller
// has its framebuffer.
#include <optional>
#include <string>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/server_init.hpp"

namespace remote::rfb {

Result<ServerInit> run_handshake(ByteStream& stream, const std::optional<std::string>& password,
                                 VncQuality quality = VncQuality::high);

}  // namespace remote::rfb
