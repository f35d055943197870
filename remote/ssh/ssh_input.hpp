#pragma once
// One message on an SSH session's input queue, and the limits of that queue's messages.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "platform/base/reply.hpp"

namespace remote::ssh {

inline constexpr std::size_t kMaxInputBytes = 64 * 1024;

// Success once the bytes were written to the shell's channel, or the write's error text.
using InputResult = std::expected<void, std::string>;

struct SshInput {
  std::optional<varn_base::ReplySender<InputResult>> ack;
  std::string bytes;  // 1 to 65,536 bytes
};

}  // namespace remote::ssh
