/*
 * Runs a device session end to end: a loopback fabric produces encoded frames of a test pattern,
 * the relay's real decode thread turns them into pictures, and the test compares one with the
 * pattern. Each exchange moves requests to the fabric and events back through a DevicePort. Ending
 * the session must close the fabric's stream and let the decode thread finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/identity/endpoint_id.hpp"
#include "platform/ui/fabric/loopback_fabric.hpp"
#include "platform/ui/fabric/test_pattern.hpp"
#include "remote/device/device_relay.hpp"
#include "tests/platform/ui/fabric/picture_compare.hpp"
#include "tests/remote/device/decoder_probe.hpp"

namespace remote::device {
namespace {

namespace fabric = varn_ui::fabric;

// The real H.264 decoder, reporting its end to a probe so the test can wait for the thread.
class ObservedDecoder final : public FrameDecoder {
 public:
  ObservedDecoder(std::unique_ptr<FrameDecoder> real, std::shared_ptr<testing::DecoderProbe> probe)
      : real_(std::move(real)), probe_(std::move(probe)) {}
  // Runs before the members are destroyed, so the probe is told while this object still holds its
  // reference to it.
  ~ObservedDecoder() override { probe_->note_decoder_destroyed(); }
  std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame) override {
    return real_->decode(frame);
  }

 private:
  std::unique_ptr<FrameDecoder> real_;
  std::shared_ptr<testing::DecoderProbe> probe_;
};

TEST(LoopbackDeviceSession, FramesFromTheFabricBecomePicturesOfTheTestPattern) {
  const auto device_id = varn_identity::EndpointId::from_secret_seed({4, 2});
  fabric::LoopbackFabric loopback(
      {{.endpoint = device_id.bytes(), .width = 320, .height = 180, .frames_per_second = 30}});
  auto probe = std::make_shared<testing::DecoderProbe>();
  // The factory holds its own reference to the probe, and each decoder gets another, because the
  // detached thread is not tied to the lifetime of this test's locals.
  DeviceRelay relay({[probe]() -> std::expected<std::unique_ptr<FrameDecoder>, std::string> {
                       auto real = make_h264_frame_decoder();
                       if (!real)
                         return std::unexpected(real.error());
                       return std::make_unique<ObservedDecoder>(std::move(*real), probe);
                     },
                     start_detached_thread});

  auto started = relay.start_session(device_id.to_string());
  ASSERT_TRUE(started.has_value()) << started.error();
  DeviceSession session = std::move(*started);

  // The UI loop: exchange with the fabric, then take the newest picture, as a paint would.
  std::optional<DecodedFrame> picture;
  int pictures = 0;
  // Decoding happens on another thread at its own pace, so the loop polls. The time limit turns
  // missing pictures into a failed assertion instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pictures < 3 && std::chrono::steady_clock::now() < deadline) {
    DevicePort port(relay, &session);
    fabric::exchange(loopback, port);
    if (auto taken = session.take_decoded_frame()) {
      picture = std::move(taken);
      ++pictures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(pictures, 3) << "pictures did not arrive";
  EXPECT_EQ(session.status(), SessionStatus::connected());
  EXPECT_EQ(session.picture_size(), (PictureSize{320, 180}));
  ASSERT_EQ(picture->pixels.size(), 320u * 180u * 4u);
  EXPECT_TRUE(picture_compare::every_alpha_is_opaque(picture->pixels));
  // H.264 is lossy, so the pixels are matched to the nearest pattern frame within an error bound
  // instead of being compared exactly. A larger error for the second-best frame shows that the
  // match is not a tie.
  const auto match = picture_compare::best_pattern_frame(fabric::TestPattern(320, 180), picture->pixels);
  EXPECT_LT(match.error, 6.0) << "best match is pattern frame " << match.frame_index;
  EXPECT_GT(match.runner_up_error, match.error) << "the picture shows one frame of the pattern";

  relay.send_input(session, fabric::KeyInput{true, 30, 0});
  relay.end_session(std::move(session));
  // Both the key and the close are still queued in the relay. One more exchange delivers them, and
  // needs no session to do so.
  DevicePort port(relay, nullptr);
  fabric::exchange(loopback, port);
  EXPECT_EQ(loopback.recorded_input(),
            (std::vector<fabric::RecordedInput>{{1, fabric::KeyInput{true, 30, 0}}}));
  EXPECT_EQ(loopback.open_streams(), 0u) << "the close request reached the fabric";
  // A detached thread cannot be joined, so the destruction of its decoder is the sign to wait for.
  EXPECT_TRUE(probe->wait_until_destroyed()) << "the decode thread ended";
}

}  // namespace
}  // namespace remote::device
