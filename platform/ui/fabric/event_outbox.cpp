/*
 * Collects session events from several threads under one mutex and hands them over in a single
 * batch. The waiting-frame count and the set of ended sessions change under the same lock as the
 * list, so they agree with it.
 */
#include "platform/ui/fabric/event_outbox.hpp"

#include <utility>

namespace varn_ui::fabric {

void EventOutbox::push(DeviceSessionEvent event) {
  std::lock_guard lock(mutex_);
  if (!ended_.contains(event.session_id)) {
    events_.push_back(std::move(event));
  }
}

bool EventOutbox::try_push_frame(std::uint64_t session_id, SessionFrame frame) {
  std::lock_guard lock(mutex_);
  if (ended_.contains(session_id) || waiting_frames_ >= max_waiting_frames_) {
    return false;
  }
  events_.push_back({session_id, std::move(frame)});
  ++waiting_frames_;
  return true;
}

bool EventOutbox::has_room_for_frame() const {
  std::lock_guard lock(mutex_);
  return waiting_frames_ < max_waiting_frames_;
}

void EventOutbox::end_session(std::uint64_t session_id, SessionClosed closed) {
  std::lock_guard lock(mutex_);
  // Only the first close of a session is queued; the id then stays in the set, even after
  // take_all.
  if (ended_.insert(session_id).second) {
    events_.push_back({session_id, std::move(closed)});
  }
}

std::vector<DeviceSessionEvent> EventOutbox::take_all() {
  std::vector<DeviceSessionEvent> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(events_);
    // The swap took every waiting frame, so the whole frame allowance is free again.
    waiting_frames_ = 0;
  }
  return taken;
}

}  // namespace varn_ui::fabric
