#pragma once
// Dispatch of one server message after its type byte has been read. Every payload is read in
// full (discarded ones too) so the stream stays in step.
#include <cstdint>
#include <optional>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/framebuffer_update.hpp"

namespace remote::rfb {

inline constexpr std::uint8_t kFramebufferUpdate = 0;
inline constexpr std::uint8_t kSetColourMapEntries = 1;
inline constexpr std::uint8_t kBell = 2;
inline constexpr std::uint8_t kServerCutText = 3;

// Cut text is discarded, but its 32-bit length is still bounded: past this the session ends.
inline constexpr std::uint32_t kMaxCutTextBytes = 1024 * 1024;

// The summary of an applied FramebufferUpdate; nothing for the messages that change nothing.
Result<std::optional<UpdateSummary>> dispatch_server_message(ByteStream& stream, std::uint8_t type,
                                                             Framebuffer& framebuffer);

}  // namespace remote::rfb
