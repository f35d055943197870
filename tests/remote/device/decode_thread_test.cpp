/*
 * Feeds a DeviceSession the events a relay would deliver and checks what its decode thread makes
 * of each frame. A test starts a session, pushes frames through handle_event and polls the
 * session's slot for the picture, while a shared DecoderProbe records which frames were decoded
 * and when the decoder was destroyed. Other tests swap in a starter that delays or drops the
 * thread body, or a factory that fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/identity/endpoint_id.hpp"
#include "remote/device/device_relay.hpp"
#include "tests/remote/device/decoder_probe.hpp"

namespace remote::device {
namespace {

namespace fabric = varn_ui::fabric;
using testing::Bytes;
using testing::DecoderProbe;
using testing::frame_of;
using testing::GatedStarter;
using testing::wait_for_picture;

const varn_identity::EndpointId device_id = varn_identity::EndpointId::from_secret_seed({9});

// GoogleTest builds a new fixture for each test, which matters because the probe's destroyed flag
// and list of decoded frames are never reset.
class DecodeThreadTest : public ::testing::Test {
 protected:
  DeviceSession start(DeviceRelay& with) {
    auto session = with.start_session(device_id.to_string());
    EXPECT_TRUE(session.has_value());
    // Empties the queue of whatever starting put there, so a later take_requests() can be compared
    // with exactly what the test caused.
    with.take_requests();
    session->handle_event({session->session_id(), fabric::SessionStarted{640, 360}});
    return std::move(*session);
  }
  void deliver_frame(DeviceSession& session, Bytes bytes) {
    session.handle_event({session.session_id(), fabric::SessionFrame{std::move(bytes)}});
  }
  // Ends the session and waits until its thread has dropped the decoder, so no thread outlives
  // the test.
  void end_and_wait(DeviceRelay& with, DeviceSession session) {
    with.end_session(std::move(session));
    EXPECT_TRUE(probe->wait_until_destroyed());
  }

  // Declared before the relay, whose initializer uses it. Factory and decoder hold shared pointers
  // to it, so a detached thread can still report to the probe.
  std::shared_ptr<DecoderProbe> probe = std::make_shared<DecoderProbe>();
  DeviceRelay relay{{probe->factory(probe), start_detached_thread}};
};

TEST_F(DecodeThreadTest, TheThreadIsNamedAndDecodesEachFrameIntoAPicture) {
  auto session = start(relay);
  deliver_frame(session, frame_of(4, 2, 77));
  const auto picture = wait_for_picture(session);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 4u);
  // Four bytes per pixel: 4 x 2 x 4 = 32 bytes, all holding the fill value 77.
  EXPECT_EQ(picture->pixels, std::vector<std::uint8_t>(4 * 2 * 4, 77));
  // Linux keeps 15 characters of a thread name. The probe reads the name inside the factory, so
  // this also shows that the decoder is created on the decode thread.
  EXPECT_EQ(probe->thread_name(), "remote-varn-dec") << "the name Linux keeps of \"remote-varn-decode\"";
  EXPECT_EQ(session.take_decoded_frame(), std::nullopt) << "taking empties the slot";
  end_and_wait(relay, std::move(session));
}

TEST_F(DecodeThreadTest, TwoFramesBeforeTheThreadWakesOnlyTheSecondIsDecoded) {
  // The starter captures a pointer to the gate and reports success without running anything, so
  // the gate must exist until start() has been called.
  GatedStarter gate;
  DeviceRelay gated({probe->factory(probe), gate.starter()});
  auto session = start(gated);
  deliver_frame(session, frame_of(8, 8, 1));
  deliver_frame(session, frame_of(8, 8, 2));
  // Only now can the thread look at its queue; started any earlier, it might take the first frame
  // before the second arrives.
  gate.start();
  const auto picture = wait_for_picture(session);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->pixels.front(), 2);
  EXPECT_EQ(probe->decoded(), std::vector<Bytes>{frame_of(8, 8, 2)})
      << "the first frame was replaced, never decoded";
  end_and_wait(gated, std::move(session));
}

TEST_F(DecodeThreadTest, ADecodedPictureOfAnotherSizeReplacesThePictureSize) {
  auto session = start(relay);
  ASSERT_EQ(session.picture_size(), (PictureSize{640, 360}));
  deliver_frame(session, frame_of(32, 16, 5));
  ASSERT_TRUE(wait_for_picture(session).has_value());
  EXPECT_EQ(session.picture_size(), (PictureSize{32, 16}));
  // With the new size, 99.9 of 100 maps to 31.968 across and 15.984 down, clamped to the last
  // pixel, 31 and 15. The old 640 x 360 would give 639 and 359.
  const auto mapped = map_pointer(99.9, 99.9, session.picture_size(), Rect{0, 0, 100, 100});
  ASSERT_TRUE(mapped);
  EXPECT_DOUBLE_EQ(mapped->x, 31);
  EXPECT_DOUBLE_EQ(mapped->y, 15);
  end_and_wait(relay, std::move(session));
}

TEST_F(DecodeThreadTest, AfterAClosedEventFramesStillUpdateThePictureButNotTheStatus) {
  auto session = start(relay);
  session.handle_event(
      {session.session_id(), fabric::SessionClosed{fabric::FixedCloseReason::relay_disconnected}});
  // The closed event alone does not end the thread; that takes end_session.
  deliver_frame(session, frame_of(6, 6, 3));
  const auto picture = wait_for_picture(session);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->pixels.front(), 3);
  EXPECT_EQ(session.status(), SessionStatus::failed("Encrypted relay disconnected"));
  end_and_wait(relay, std::move(session));
}

TEST_F(DecodeThreadTest, AFrameThatGivesNoPictureLeavesTheLastPictureAndTheNextOneDecodes) {
  auto session = start(relay);
  deliver_frame(session, frame_of(0, 0, 0));
  // No picture will come to poll for, so the probe's count tells when the decoder has consumed the
  // frame.
  ASSERT_TRUE(probe->wait_until_decoded(1));
  EXPECT_EQ(session.take_decoded_frame(), std::nullopt);
  deliver_frame(session, frame_of(2, 2, 4));
  ASSERT_TRUE(wait_for_picture(session).has_value());
  end_and_wait(relay, std::move(session));
}

TEST_F(DecodeThreadTest, EndingWhileTheDecoderIsBusyQueuesTheCloseAtOnceAndTheThreadEndsAfterThatFrame) {
  // Must come before the frame is delivered, or the decoder could finish it before the session
  // ends.
  probe->hold();
  auto session = start(relay);
  // Saved now because the session is moved away before its id is compared.
  const auto id = session.session_id();
  deliver_frame(session, frame_of(4, 4, 1));
  // Makes sure the thread has already taken the frame, so ending the session meets a busy decoder
  // and not a waiting one.
  ASSERT_TRUE(probe->wait_until_decoding());

  relay.end_session(std::move(session));
  EXPECT_EQ(relay.take_requests(), std::vector<fabric::DeviceRequest>{fabric::CloseDeviceSession{id}})
      << "queued while the decoder is still inside the frame";
  // Still alive after end_session returned, so ending did not wait for the thread.
  EXPECT_FALSE(probe->destroyed());

  probe->release();
  ASSERT_TRUE(probe->wait_until_destroyed()) << "the thread finds its queue closed and ends";
  EXPECT_EQ(probe->decoded(), std::vector<Bytes>{frame_of(4, 4, 1)}) << "it finished the frame first";
}

TEST_F(DecodeThreadTest, AThreadThatIsGoneStopsTheDecoderAndLaterFramesFindItUnavailable) {
  // The thread body is dropped unrun: the wake queue closes while the flag still says running.
  DeviceRelay vanished({probe->factory(probe),
                        [](std::string_view, ThreadBody) -> std::expected<void, std::string> { return {}; }});
  auto session = start(vanished);
  deliver_frame(session, frame_of(4, 4, 1));
  EXPECT_EQ(session.status(), SessionStatus::failed("Varn frame decoder stopped"));
  EXPECT_FALSE(session.decoder_running());
  // The running flag is already down here, so the next frame is reported as unavailable, not as a
  // decoder that has just stopped.
  session.handle_event({session.session_id(), fabric::SessionStarted{640, 360}});
  deliver_frame(session, frame_of(4, 4, 2));
  EXPECT_EQ(session.status(), SessionStatus::failed("Varn frame decoder is unavailable"));
  EXPECT_EQ(session.take_decoded_frame(), std::nullopt);
}

TEST_F(DecodeThreadTest, ADecoderThatCannotBeCreatedEndsTheThreadAndFramesFindItUnavailable) {
  DeviceRelay broken({[]() -> std::expected<std::unique_ptr<FrameDecoder>, std::string> {
                        return std::unexpected("no H.264 decoder");
                      },
                      start_detached_thread});
  auto session = start(broken);
  // The factory fails on the new thread, after start_session has succeeded, and no probe is
  // involved to wait on. The flag is therefore polled, for at most 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (session.decoder_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(session.decoder_running());
  deliver_frame(session, frame_of(4, 4, 1));
  EXPECT_EQ(session.status(), SessionStatus::failed("Varn frame decoder is unavailable"));
}

}  // namespace
}  // namespace remote::device
