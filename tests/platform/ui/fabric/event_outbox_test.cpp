/*
 * Checks a queue of session events that limits frames but not control events. Frames are refused
 * once the limit is waiting, and take_all hands everything over in push order and frees the room.
 * Ending a session queues its closed event and shuts out whatever that session sends later, while
 * other sessions carry on.
 */
#include <gtest/gtest.h>

#include "platform/ui/fabric/event_outbox.hpp"

namespace varn_ui::fabric {
namespace {

TEST(EventOutbox, FramesWaitOnlyUpToTheLimitWhileControlEventsAlwaysFit) {
  EventOutbox outbox(2);
  EXPECT_TRUE(outbox.try_push_frame(1, {{1}}));
  EXPECT_TRUE(outbox.try_push_frame(1, {{2}}));
  EXPECT_FALSE(outbox.has_room_for_frame());
  EXPECT_FALSE(outbox.try_push_frame(1, {{3}})) << "one past the limit";
  // The two frames already fill the limit of 2, yet this event still goes in and comes out third.
  outbox.push({1, SessionStarted{4, 2}});
  const auto events = outbox.take_all();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (DeviceSessionEvent{1, SessionFrame{{1}}}));
  EXPECT_EQ(events[1], (DeviceSessionEvent{1, SessionFrame{{2}}}));
  EXPECT_EQ(events[2], (DeviceSessionEvent{1, SessionStarted{4, 2}}));
  EXPECT_TRUE(outbox.has_room_for_frame()) << "taking makes room again";
  EXPECT_TRUE(outbox.try_push_frame(1, {{4}}));
}

TEST(EventOutbox, NothingFollowsASessionsClosedEvent) {
  EventOutbox outbox(8);
  outbox.try_push_frame(1, {{1}});
  outbox.end_session(1, {FixedCloseReason::control_closed});
  // The second ending is dropped: one closed event comes out, with the first reason.
  outbox.end_session(1, {"again"});
  EXPECT_FALSE(outbox.try_push_frame(1, {{2}}));
  outbox.push({1, SessionStarted{2, 2}});
  outbox.push({2, SessionConnecting{}});
  const auto events = outbox.take_all();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (DeviceSessionEvent{1, SessionFrame{{1}}}));
  EXPECT_EQ(events[1], (DeviceSessionEvent{1, SessionClosed{FixedCloseReason::control_closed}}));
  EXPECT_EQ(events[2], (DeviceSessionEvent{2, SessionConnecting{}})) << "other sessions go on";
  EXPECT_TRUE(outbox.take_all().empty());
}

}  // namespace
}  // namespace varn_ui::fabric
