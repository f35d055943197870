/*
 * Routes one message by its type byte and returns what the session has to act on. Updates are
 * applied to the framebuffer, clipboard text is handed back, and colour maps are skipped. Read
 * errors are passed up unchanged.
 */
#include "remote/rfb/server_messages.hpp"

#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {

Result<void> skip_colour_map_entries(ByteStream& stream) {
  auto head = wire::read_array<5>(stream);  // padding, first colour, number of colours
  if (!head) {
    return std::unexpected(head.error());
  }
  // Each entry takes six bytes, three 16-bit channels: 256 colours skip 1536 bytes.
  const std::uint64_t colours = wire::load_u16(&(*head)[3]);
  return skip_exact(stream, colours * 6);
}

}  // namespace

Result<ServerMessage> dispatch_server_message(ByteStream& stream, std::uint8_t type, Framebuffer& framebuffer,
                                              DecoderState& state) {
  switch (type) {
    case kFramebufferUpdate: {
      auto applied = apply_framebuffer_update(stream, framebuffer, state);
      if (!applied) {
        return std::unexpected(applied.error());
      }
      return ServerMessage{std::move(*applied), std::nullopt};
    }
    case kSetColourMapEntries:
      if (auto skipped = skip_colour_map_entries(stream); !skipped) {
        return std::unexpected(skipped.error());
      }
      return ServerMessage{};
    case kBell:
      return ServerMessage{};
    case kServerCutText: {
      auto text = read_server_cut_text(stream);
      if (!text) {
        return std::unexpected(text.error());
      }
      return ServerMessage{std::nullopt, std::move(*text)};
    }
    // The length of an unknown message cannot be known, so the start of the next one is lost and
    // the error has to end the dispatch.
    default:
      return invalid_data("unknown server message " + std::to_string(type));
  }
}

}  // namespace remote::rfb
