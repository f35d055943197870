#pragma once
// EventOutbox: where the loopback fabric's stream threads leave events for the UI thread.
// Control events always fit; frames only while fewer than a limit wait, so a UI that stops
// draining never makes the outbox grow. Once a session has ended, nothing more is accepted for
// it, so its closed event is always its last.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/ui/fabric/device_session_event.hpp"

namespace varn_ui::fabric {

class EventOutbox {
 public:
  explicit EventOutbox(std::size_t max_waiting_frames) : max_waiting_frames_(max_waiting_frames) {}

  void push(DeviceSessionEvent event);
  // False when the frame was not taken: too many frames wait, or the session has ended.
  bool try_push_frame(std::uint64_t session_id, SessionFrame frame);
  bool has_room_for_frame() const;
  // Queues the closed event and refuses everything after it for this session.
  void end_session(std::uint64_t session_id, SessionClosed closed);

  std::vector<DeviceSessionEvent> take_all();

 private:
  mutable std::mutex mutex_;
  const std::size_t max_waiting_frames_;
  std::size_t waiting_frames_ = 0;
  std::vector<DeviceSessionEvent> events_;
  std::set<std::uint64_t> ended_;
};

}  // namespace varn_ui::fabric
