#include "remote/rfb/server_messages.hpp"

#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {

using Dispatched = Result<std::optional<UpdateSummary>>;

Dispatched skip_colour_map_entries(ByteStream& stream) {
  auto head = wire::read_array<5>(stream);  // padding, first colour, number of colours
  if (!head) {
    return std::unexpected(head.error());
  }
  const std::uint64_t colours = wire::load_u16(&(*head)[3]);
  if (auto skipped = skip_exact(stream, colours * 6); !skipped) {
    return std::unexpected(skipped.error());
  }
  return std::nullopt;
}

Dispatched skip_cut_text(ByteStream& stream) {
  auto head = wire::read_array<7>(stream);  // 3 padding, length
  if (!head) {
    return std::unexpected(head.error());
  }
  const std::uint32_t length = wire::load_u32(&(*head)[3]);
  if (length > kMaxCutTextBytes) {
    return invalid_data("RFB cut text exceeds the 1 MiB limit");
  }
  if (auto skipped = skip_exact(stream, length); !skipped) {
    return std::unexpected(skipped.error());
  }
  return std::nullopt;
}

}  // namespace

Dispatched dispatch_server_message(ByteStream& stream, std::uint8_t type, Framebuffer& framebuffer) {
  switch (type) {
    case kFramebufferUpdate: {
      auto applied = apply_framebuffer_update(stream, framebuffer);
      if (!applied) {
        return std::unexpected(applied.error());
      }
      return std::optional<UpdateSummary>(*applied);
    }
    case kSetColourMapEntries:
      return skip_colour_map_entries(stream);
    case kBell:
      return std::nullopt;
    case kServerCutText:
      return skip_cut_text(stream);
    default:
      return invalid_data("unknown server message " + std::to_string(type));
  }
}

}  // namespace remote::rfb
