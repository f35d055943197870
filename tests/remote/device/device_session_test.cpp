/*
 * Drives DeviceRelay and DeviceSession without a network or a running decoder and checks the
 * requests, statuses and pointer positions that come out. A started session puts an open request
 * in the relay's queue, fabric events are handed to the session directly or through a DevicePort,
 * and take_requests drains what the relay would send. Session ids tie the two directions together:
 * events carry the id they are meant for, and requests carry the id they belong to. Input goes out
 * just while the session is connected, so tests that send any deliver SessionStarted first.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/identity/endpoint_id.hpp"
#include "remote/device/device_relay.hpp"
#include "tests/remote/device/decoder_probe.hpp"

namespace remote::device {
namespace {

namespace fabric = varn_ui::fabric;
using testing::DecoderProbe;
using testing::GatedStarter;

const varn_identity::EndpointId device_id = varn_identity::EndpointId::from_secret_seed({1, 2, 3});

// Sessions whose decode thread is never started: the wake queue stays open and nothing is
// decoded, so event handling is seen on its own.
class DeviceSessionTest : public ::testing::Test {
 protected:
  // Drains the queue after starting, so the open request is gone and a test that calls
  // take_requests sees just what it caused itself.
  DeviceSession start() {
    auto session = relay.start_session(device_id.to_string());
    EXPECT_TRUE(session.has_value());
    relay.take_requests();
    return std::move(*session);
  }
  // Stamps the event with the session's own id, since an event carrying another id would be
  // ignored.
  fabric::DeviceSessionEvent event(const DeviceSession& session, fabric::DeviceSessionEventKind kind) {
    return {session.session_id(), std::move(kind)};
  }

  std::shared_ptr<DecoderProbe> probe = std::make_shared<DecoderProbe>();
  GatedStarter gate;
  // Declared after probe and gate because its initializer uses both, and members are initialized
  // in declaration order.
  DeviceRelay relay{{probe->factory(probe), gate.starter()}};
};

TEST_F(DeviceSessionTest, StartQueuesAnOpenRequestWithTheKeyAndTheNextSessionId) {
  auto first = relay.start_session(device_id.to_string());
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->session_id(), 1u);
  EXPECT_EQ(first->status(), SessionStatus::connecting());
  EXPECT_EQ(first->picture_size(), std::nullopt);
  EXPECT_TRUE(first->decoder_running());
  EXPECT_EQ(gate.name(), "remote-varn-decode");

  // Ending takes the session by move and queues a close for id 1. The id is not handed out again:
  // the next start gets 2.
  relay.end_session(std::move(*first));
  auto second = relay.start_session(device_id.to_string());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->session_id(), 2u);
  // The order matters as much as the content: the close of session 1 has to come before the open
  // of session 2.
  EXPECT_EQ(relay.take_requests(),
            (std::vector<fabric::DeviceRequest>{fabric::OpenDeviceSession{device_id.bytes(), 1},
                                                fabric::CloseDeviceSession{1},
                                                fabric::OpenDeviceSession{device_id.bytes(), 2}}));
  EXPECT_TRUE(relay.take_requests().empty()) << "taking empties the queue";
}

TEST_F(DeviceSessionTest, AHostThatIsNotAnEndpointIdStartsNothing) {
  std::string upper = device_id.to_string();
  // The cast through unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (auto& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Near misses of a valid id: one character short, one too long, a leading space, and the wrong
  // case. All are refused, so the host is neither trimmed nor case-folded before the check.
  const std::string bad_hosts[] = {"",
                                   "device.local",
                                   device_id.to_string().substr(1),
                                   device_id.to_string() + "0",
                                   " " + device_id.to_string(),
                                   upper};
  for (const auto& host : bad_hosts) {
    auto session = relay.start_session(host);
    ASSERT_FALSE(session.has_value()) << host;
    EXPECT_EQ(session.error(), "Varn host must be an exact certified device endpoint id");
  }
  EXPECT_TRUE(relay.take_requests().empty());
  // The host is checked before an id is drawn, so the next valid start would still get id 1.
  EXPECT_EQ(relay.next_session_id(), 1u) << "no session id was used up";
}

TEST(DeviceSessionCounter, StartsAtOneAndStopsAtTheLargestValue) {
  DeviceSessionCounter counter;
  EXPECT_EQ(counter.take(), 1u);
  EXPECT_EQ(counter.take(), 2u);
  constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
  // Starting one below the maximum reaches the limit in two steps. The third take repeats the
  // maximum instead of wrapping round to 0.
  DeviceSessionCounter near_end(largest - 1);
  EXPECT_EQ(near_end.take(), largest - 1);
  EXPECT_EQ(near_end.take(), largest);
  EXPECT_EQ(near_end.take(), largest) << "stays at the largest value";
}

TEST(DeviceSessionStart, AThreadThatCannotStartFailsTheSessionAndClosesItAgain) {
  auto probe = std::make_shared<DecoderProbe>();
  // This starter reports an error instead of running the thread body, which stands for the system
  // refusing a new thread.
  DeviceRelay relay(
      {probe->factory(probe), [](std::string_view, ThreadBody) -> std::expected<void, std::string> {
         return std::unexpected("Resource temporarily unavailable");
       }});
  auto session = relay.start_session(device_id.to_string());
  ASSERT_FALSE(session.has_value());
  EXPECT_EQ(session.error(), "could not start Varn frame decoder: Resource temporarily unavailable");
  // The open request is already queued when the thread fails to start, so a close for the same id
  // must follow it. Without that close the fabric would be left with a session that no one holds.
  EXPECT_EQ(relay.take_requests(),
            (std::vector<fabric::DeviceRequest>{fabric::OpenDeviceSession{device_id.bytes(), 1},
                                                fabric::CloseDeviceSession{1}}));
}

// One row of the status table: the events are applied in order to a fresh session, and expected is
// the status after the last of them.
struct StatusCase {
  std::string name;
  std::vector<fabric::DeviceSessionEventKind> events;
  SessionStatus expected;
};

TEST_F(DeviceSessionTest, StatusFollowsTheEventsAsTheyCome) {
  using fabric::FixedCloseReason;
  // The latest connecting, started or closed event decides the status, so a session can leave the
  // failed state again. Fixed close reasons turn into set messages, while free text is passed on
  // unchanged.
  const std::vector<StatusCase> cases{
      {"connecting", {fabric::SessionConnecting{}}, SessionStatus::connecting()},
      {"started", {fabric::SessionStarted{640, 360}}, SessionStatus::connected()},
      {"control revoked",
       {fabric::SessionStarted{640, 360}, fabric::SessionClosed{FixedCloseReason::control_revoked}},
       SessionStatus::failed("Target revoked workspace control")},
      {"target disconnected",
       {fabric::SessionClosed{FixedCloseReason::target_disconnected}},
       SessionStatus::failed("Target disconnected")},
      {"relay disconnected",
       {fabric::SessionClosed{FixedCloseReason::relay_disconnected}},
       SessionStatus::failed("Encrypted relay disconnected")},
      {"control closed",
       {fabric::SessionClosed{FixedCloseReason::control_closed}},
       SessionStatus::failed("Workspace control closed")},
      {"free text", {fabric::SessionClosed{"Device is asleep"}}, SessionStatus::failed("Device is asleep")},
      {"started after closed",
       {fabric::SessionClosed{"gone"}, fabric::SessionStarted{2, 2}},
       SessionStatus::connected()},
      {"connecting after closed",
       {fabric::SessionStarted{2, 2}, fabric::SessionClosed{"gone"}, fabric::SessionConnecting{}},
       SessionStatus::connecting()},
      {"a frame leaves the status alone",
       {fabric::SessionClosed{FixedCloseReason::relay_disconnected}, fabric::SessionFrame{{4, 4, 9}}},
       SessionStatus::failed("Encrypted relay disconnected")},
  };
  for (const auto& c : cases) {
    auto session = start();
    for (const auto& kind : c.events) {
      // True means the event was accepted for this session. That holds for a frame too, although
      // it leaves the status as it was.
      EXPECT_TRUE(session.handle_event(event(session, kind))) << c.name;
    }
    EXPECT_EQ(session.status(), c.expected) << c.name;
    relay.end_session(std::move(session));
  }
}

TEST_F(DeviceSessionTest, StartedGivesThePictureSizeBeforeAnyPicture) {
  auto session = start();
  session.handle_event(event(session, fabric::SessionStarted{1920, 1080}));
  EXPECT_EQ(session.picture_size(), (PictureSize{1920, 1080}));
  // The picture is drawn at half size, so pointer positions are doubled and then cut to whole
  // pixels: 959.9 becomes 1919.8 and then 1919, the last column, and 539.9 becomes 1079, the last
  // row.
  const Rect drawn{0, 0, 960, 540};
  EXPECT_EQ(map_pointer(0, 0, session.picture_size(), drawn), (fabric::PointerMove{0, 0}));
  EXPECT_EQ(map_pointer(959.9, 539.9, session.picture_size(), drawn), (fabric::PointerMove{1919, 1079}));
}

TEST_F(DeviceSessionTest, EventsForAnotherSessionOrWithoutADeviceSessionAreIgnored) {
  auto earlier = start();
  const auto earlier_id = earlier.session_id();
  relay.end_session(std::move(earlier));
  relay.take_requests();
  auto session = start();
  int redraws = 0;
  DevicePort port(relay, &session, [&] { ++redraws; });

  // Late events of the ended session arrive while the new one is connecting. They must change
  // neither its status nor its size, and must not cause a redraw.
  port.deliver({earlier_id, fabric::SessionStarted{640, 360}});
  port.deliver({earlier_id, fabric::SessionClosed{"old"}});
  EXPECT_EQ(session.status(), SessionStatus::connecting());
  EXPECT_EQ(session.picture_size(), std::nullopt);
  EXPECT_EQ(redraws, 0);

  port.deliver({session.session_id(), fabric::SessionStarted{640, 360}});
  EXPECT_EQ(session.status(), SessionStatus::connected());
  EXPECT_EQ(redraws, 1) << "a handled event asks for a redraw";

  // The id matches the live session here, but the port has no session to pass the event to, so the
  // close is dropped.
  DevicePort no_device_session(relay, nullptr);
  no_device_session.deliver({session.session_id(), fabric::SessionClosed{"x"}});
  EXPECT_EQ(session.status(), SessionStatus::connected());
}

TEST_F(DeviceSessionTest, InputIsQueuedOnlyWhileConnected) {
  auto session = start();
  const fabric::DeviceInput key = fabric::KeyInput{true, 30, 0};
  // Input sent too early is dropped, not held back: after the session connects, the queue holds
  // just the key sent from then on.
  relay.send_input(session, key);
  EXPECT_TRUE(relay.take_requests().empty()) << "still connecting";

  session.handle_event(event(session, fabric::SessionStarted{640, 360}));
  relay.send_input(session, key);
  EXPECT_EQ(relay.take_requests(),
            (std::vector<fabric::DeviceRequest>{fabric::SendDeviceInput{key, session.session_id()}}));

  session.handle_event(event(session, fabric::SessionClosed{fabric::FixedCloseReason::control_revoked}));
  relay.send_input(session, key);
  EXPECT_TRUE(relay.take_requests().empty()) << "closed";
}

TEST_F(DeviceSessionTest, ALeftClickOnThePictureSendsActivatePressAndRelease) {
  auto session = start();
  session.handle_event(event(session, fabric::SessionStarted{1920, 1080}));
  // The drawn area is half the picture size, so (480, 270) maps to (960, 540).
  const auto position = map_pointer(480, 270, session.picture_size(), Rect{0, 0, 960, 540});
  ASSERT_TRUE(position);
  relay.send_input(session, *position);
  // Pressing yields two inputs, Activate and then the button going down; releasing yields just the
  // button going up. With the move before them that makes four requests.
  for (const auto& input : button_inputs(PointerButton::Primary, true))
    relay.send_input(session, input);
  for (const auto& input : button_inputs(PointerButton::Primary, false))
    relay.send_input(session, input);
  const auto id = session.session_id();
  EXPECT_EQ(relay.take_requests(), (std::vector<fabric::DeviceRequest>{
                                       fabric::SendDeviceInput{fabric::PointerMove{960, 540}, id},
                                       fabric::SendDeviceInput{fabric::Activate{}, id},
                                       fabric::SendDeviceInput{fabric::ButtonInput{true, 0x110}, id},
                                       fabric::SendDeviceInput{fabric::ButtonInput{false, 0x110}, id}}));
}

TEST_F(DeviceSessionTest, NoPictureIsTakenBeforeOneIsDecoded) {
  auto session = start();
  session.handle_event(event(session, fabric::SessionStarted{640, 360}));
  // The frame is accepted and left waiting for a decode thread that never runs, so there is no
  // picture to take and the size still comes from SessionStarted.
  session.handle_event(event(session, fabric::SessionFrame{{8, 8, 1}}));
  EXPECT_EQ(session.take_decoded_frame(), std::nullopt) << "the decode thread has not run";
  EXPECT_EQ(session.picture_size(), (PictureSize{640, 360}));
}

}  // namespace
}  // namespace remote::device
