#pragma once
// One message on an SSH session's input queue, and the limits of that queue's messages.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/base/reply.hpp"

namespace remote::ssh {

inline constexpr std::size_t kMaxInputBytes = 64 * 1024;

// Success once the bytes were written to the shell's channel, or the write's error text.
using InputResult = std::expected<void, std::string>;

// The terminal's size in character cells, as the pseudo-terminal is told it.
struct PtySize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
  friend bool operator==(const PtySize&, const PtySize&) = default;
};

// Bytes for the shell, or (with `resize` set and no bytes) a window-change for its terminal:
// both travel through the one queue, so a resize lands between the keys typed before and after.
struct SshInput {
  std::optional<varn_base::ReplySender<InputResult>> ack;
  std::string bytes;  // 1 to 65,536 bytes, or none for a resize
  std::optional<PtySize> resize = std::nullopt;
};

}  // namespace remote::ssh
