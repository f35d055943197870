/*
 * Runs a LoopbackFabric end to end: requests go in through submit and the tests collect events by
 * polling take_events. Opening a known endpoint gives a connecting event, a started event and then
 * H.264 frames, which are decoded and matched with the test pattern. Frames come from another
 * thread in their own time, so tests wait for a number of them. Answers that need no stream, such
 * as the refusal of an unknown endpoint, are expected as soon as submit returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/callstream/h264_decoder.hpp"
#include "platform/ui/fabric/loopback_fabric.hpp"
#include "platform/ui/fabric/test_pattern.hpp"
#include "tests/platform/ui/fabric/picture_compare.hpp"

namespace varn_ui::fabric {
namespace {

using std::chrono::steady_clock;

// Keys made here differ only in their first byte, so key_of(2) is an endpoint that small_device
// does not have.
EndpointKey key_of(std::uint8_t first) {
  EndpointKey key{};
  key[0] = first;
  key[31] = 0xee;
  return key;
}

const LoopbackDevice small_device{.endpoint = key_of(1), .width = 160, .height = 96, .frames_per_second = 60};

// Takes events until `enough` says so; fails the test after a generous deadline.
std::vector<DeviceSessionEvent> take_events_until(
    LoopbackFabric& fabric, const std::function<bool(const std::vector<DeviceSessionEvent>&)>& enough) {
  std::vector<DeviceSessionEvent> events;
  const auto deadline = steady_clock::now() + std::chrono::seconds(20);
  // The condition sees all events so far, not just the last batch. A batch is appended whole, so
  // the result may hold more than was asked for.
  while (!enough(events)) {
    if (steady_clock::now() > deadline) {
      // This records a failure but does not stop the test: the caller gets the short list and must
      // check its size before indexing.
      ADD_FAILURE() << "events did not arrive; got " << events.size();
      break;
    }
    auto more = fabric.take_events();
    if (more.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    events.insert(events.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  return events;
}

std::size_t frames_of(const std::vector<DeviceSessionEvent>& events, std::uint64_t session_id) {
  return static_cast<std::size_t>(std::ranges::count_if(events, [&](const DeviceSessionEvent& event) {
    return event.session_id == session_id && std::holds_alternative<SessionFrame>(event.kind);
  }));
}

TEST(LoopbackFabric, StreamsTheMovingTestPatternAsRealH264) {
  LoopbackFabric fabric({small_device});
  fabric.submit(OpenDeviceSession{small_device.endpoint, 5});
  const auto events = take_events_until(fabric, [](const auto& so_far) { return frames_of(so_far, 5) >= 6; });

  // Connecting, started and at least six frames make eight.
  ASSERT_GE(events.size(), 8u);
  EXPECT_EQ(events[0], (DeviceSessionEvent{5, SessionConnecting{}}));
  EXPECT_EQ(events[1], (DeviceSessionEvent{5, SessionStarted{160, 96}}));

  // One decoder serves the whole stream, because later H.264 frames may depend on earlier ones.
  auto decoder = varn_callstream::decoder::H264Decoder::create();
  ASSERT_TRUE(decoder);
  const TestPattern pattern(160, 96);
  std::uint64_t previous_index = 0;
  for (std::size_t i = 2; i < events.size(); ++i) {
    const auto& frame = std::get<SessionFrame>(events[i].kind);
    auto picture = decoder->decode(frame.bytes);
    ASSERT_TRUE(picture) << "frame event " << i << " decodes at once";
    ASSERT_EQ(picture->width, 160u);
    ASSERT_EQ(picture->height, 96u);
    // Frames follow each other closely: the next one is searched a little way ahead.
    const auto match =
        i == 2 ? picture_compare::best_pattern_frame(pattern, picture->pixels)
               : picture_compare::best_pattern_frame(pattern, picture->pixels, previous_index, 24);
    // Encoding is lossy, so a small mean error per colour channel is allowed. A picture of the
    // wrong size has infinite error and fails here too.
    EXPECT_LT(match.error, 6.0) << "frame event " << i;
    if (i == 2) {
      EXPECT_EQ(match.frame_index, 0u) << "the stream starts at the pattern's first frame";
    } else {
      // The search covers previous_index and the 23 frames after it. As it starts at the previous
      // frame itself, a repeated picture would match that index and fail here.
      EXPECT_GT(match.frame_index, previous_index) << "the square moves on with time";
    }
    previous_index = match.frame_index;
  }
}

TEST(LoopbackFabric, TheStreamThreadIsNamedForWhatItDoes) {
  LoopbackFabric fabric({small_device});
  // The first frame proves that the stream's thread is running before the threads are listed.
  fabric.submit(OpenDeviceSession{small_device.endpoint, 6});
  (void)take_events_until(fabric, [](const auto& so_far) { return frames_of(so_far, 6) >= 1; });
  std::vector<std::string> names;
  // Linux keeps one directory here for each thread of the process, with the thread's name in comm.
  // Names are cut at 15 characters; this one has 13 and fits.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::getline(comm, names.emplace_back());
  }
  EXPECT_NE(std::ranges::find(names, "varn-loopback"), names.end());
}

TEST(LoopbackFabric, AnUnknownEndpointIsAnsweredWithAClosedEvent) {
  LoopbackFabric fabric({small_device});
  fabric.submit(OpenDeviceSession{key_of(2), 9});
  // There is no waiting here: both events must be ready when submit returns.
  const auto events = fabric.take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (DeviceSessionEvent{9, SessionConnecting{}}));
  const auto* closed = std::get_if<SessionClosed>(&events[1].kind);
  ASSERT_NE(closed, nullptr);
  EXPECT_EQ(events[1].session_id, 9u);
  EXPECT_EQ(std::get<std::string>(closed->reason), "No loopback device has this endpoint id");
  EXPECT_EQ(fabric.open_streams(), 0u);
}

TEST(LoopbackFabric, ClosingEndsTheStreamWithAClosedEventThatIsItsLast) {
  LoopbackFabric fabric({small_device});
  fabric.submit(OpenDeviceSession{small_device.endpoint, 1});
  auto events = take_events_until(fabric, [](const auto& so_far) { return frames_of(so_far, 1) >= 2; });
  fabric.submit(CloseDeviceSession{1});
  // The stream stops counting as open when submit returns, even if its thread needs a moment
  // longer to stop.
  EXPECT_EQ(fabric.open_streams(), 0u);
  // A second session's frames show time has passed for the first one's thread to stop.
  fabric.submit(OpenDeviceSession{small_device.endpoint, 2});
  auto later = take_events_until(fabric, [](const auto& so_far) { return frames_of(so_far, 2) >= 3; });
  // The later events go at the end, so that a late frame of session 1 would show up after its
  // closed event.
  events.insert(events.end(), later.begin(), later.end());

  std::vector<DeviceSessionEvent> first_session;
  std::ranges::copy_if(events, std::back_inserter(first_session),
                       [](const auto& event) { return event.session_id == 1; });
  ASSERT_FALSE(first_session.empty());
  // A frame that slipped out after the close would be last instead, and the count below rules out
  // a second closed event.
  EXPECT_EQ(first_session.back(), (DeviceSessionEvent{1, SessionClosed{FixedCloseReason::control_closed}}));
  EXPECT_EQ(
      std::ranges::count_if(
          first_session, [](const auto& event) { return std::holds_alternative<SessionClosed>(event.kind); }),
      1);
  fabric.submit(CloseDeviceSession{77});  // never opened: nothing to close
  EXPECT_TRUE(
      std::ranges::none_of(fabric.take_events(), [](const auto& event) { return event.session_id == 77; }));
}

TEST(LoopbackFabric, RecordsEveryInputInTheOrderReceived) {
  LoopbackFabric fabric({small_device});
  fabric.submit(OpenDeviceSession{small_device.endpoint, 4});
  const std::vector<RecordedInput> sent{{4, PointerMove{10.5, 20.25}},
                                        {4, Activate{}},
                                        {4, ButtonInput{true, left_button_code}},
                                        {4, ButtonInput{false, left_button_code}},
                                        {4, KeyInput{true, 42, 0}}};
  for (const auto& input : sent) {
    fabric.submit(SendDeviceInput{input.input, input.session_id});
  }
  // Read without waiting, so each input must be recorded by the time its submit returns, whether
  // or not the stream has started.
  EXPECT_EQ(fabric.recorded_input(), sent);
}

}  // namespace
}  // namespace varn_ui::fabric
