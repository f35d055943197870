#pragma once
// Dispatch of one server message after its type byte has been read. Every payload is read in
// full (discarded ones too) so the stream stays in step.
#include <cstdint>
#include <optional>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/clipboard.hpp"
#include "remote/rfb/decoder_state.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/framebuffer_update.hpp"

namespace remote::rfb {

inline constexpr std::uint8_t kFramebufferUpdate = 0;
inline constexpr std::uint8_t kSetColourMapEntries = 1;
inline constexpr std::uint8_t kBell = 2;
inline constexpr std::uint8_t kServerCutText = 3;

// What one server message held: an applied update, clipboard text, or nothing of interest.
struct ServerMessage {
  std::optional<UpdateSummary> update;
  std::optional<ServerCutText> cut_text;
};

// `framebuffer` may be replaced by one of a new size (desktop-size rectangles); `state` carries
// the decoders' zlib streams from one update to the next.
Result<ServerMessage> dispatch_server_message(ByteStream& stream, std::uint8_t type, Framebuffer& framebuffer,
                                              DecoderState& state);

}  // namespace remote::rfb
