#pragma once
// The status of the one live session, written by a transport thread and read as copies by the
// UI. Shared by the SSH, VNC and device sessions.
#include <string>

namespace remote::session {

struct SessionStatus {
  enum class State { Connecting, Connected, Closed, Unavailable, Failed };

  State state = State::Connecting;
  std::string message;  // only for Unavailable and Failed

  static SessionStatus connecting() { return {State::Connecting, {}}; }
  static SessionStatus connected() { return {State::Connected, {}}; }
  static SessionStatus closed() { return {State::Closed, {}}; }
  static SessionStatus unavailable(std::string message) { return {State::Unavailable, std::move(message)}; }
  static SessionStatus failed(std::string message) { return {State::Failed, std::move(message)}; }

  bool is_final() const {
    return state == State::Closed || state == State::Failed || state == State::Unavailable;
  }

  friend bool operator==(const SessionStatus&, const SessionStatus&) = default;
};

// One line for logs and debugging tools: "Connected", "Failed: connect: Connection refused".
inline std::string describe(const SessionStatus& status) {
  switch (status.state) {
    case SessionStatus::State::Connecting:
      return "Connecting";
    case SessionStatus::State::Connected:
      return "Connected";
    case SessionStatus::State::Closed:
      return "Closed";
    case SessionStatus::State::Unavailable:
      return "Unavailable: " + status.message;
    case SessionStatus::State::Failed:
      return "Failed: " + status.message;
  }
  return "unknown";
}

}  // namespace remote::session
