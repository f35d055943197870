#pragma once
// The events the device fabric delivers for a session, tagged with the session id the
// application chose when it asked to open it.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace varn_ui::fabric {

struct SessionConnecting {
  friend bool operator==(const SessionConnecting&, const SessionConnecting&) = default;
};

struct SessionStarted {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const SessionStarted&, const SessionStarted&) = default;
};

// The Annex-B bytes of one encoded H.264 frame.
struct SessionFrame {
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const SessionFrame&, const SessionFrame&) = default;
};

enum class FixedCloseReason { control_revoked, target_disconnected, relay_disconnected, control_closed };

// Either one of the reasons every device knows, or a free text from the fabric.
using CloseReason = std::variant<FixedCloseReason, std::string>;

struct SessionClosed {
  CloseReason reason;
  friend bool operator==(const SessionClosed&, const SessionClosed&) = default;
};

using DeviceSessionEventKind = std::variant<SessionConnecting, SessionStarted, SessionFrame, SessionClosed>;

struct DeviceSessionEvent {
  std::uint64_t session_id = 0;
  DeviceSessionEventKind kind;
  friend bool operator==(const DeviceSessionEvent&, const DeviceSessionEvent&) = default;
};

}  // namespace varn_ui::fabric
