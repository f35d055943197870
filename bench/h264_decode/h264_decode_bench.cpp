// Device picture throughput and latency.
//   fps_720p, fps_1080p: frames of the moving test pattern (libx264, as the loopback device
//     streams it) decoded to RGBA per second by one decoder on one thread.
//   fps_720p_textured, fps_1080p_textured: the same with grain over every pixel, so that every
//     macroblock carries residual data, closer to a busy desktop than the flat pattern.
//   event_to_picture_ms_median, event_to_picture_ms_p99: from a frame event handed to the
//     device session on the UI thread to its picture being available to the view, through the
//     real decode thread, one frame at a time over a 720p stream.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/figure.hpp"
#include "platform/callstream/h264_decoder.hpp"
#include "platform/ui/fabric/h264_encoder.hpp"
#include "platform/ui/fabric/test_pattern.hpp"
#include "remote/device/device_relay.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Stream = std::vector<std::vector<std::uint8_t>>;

// Grain that changes every frame: a cheap xorshift so encoding stays the slow part.
void add_grain(std::vector<std::uint8_t>& rgba, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 == 3)
      continue;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const int grain = static_cast<int>(state & 15) - 8;
    rgba[i] = static_cast<std::uint8_t>(std::clamp(int(rgba[i]) + grain, 0, 255));
  }
}

Stream encode_pattern(std::uint32_t width, std::uint32_t height, int frames, bool textured = false) {
  auto encoder = varn_ui::fabric::H264Encoder::create({.width = width, .height = height});
  if (!encoder) {
    std::fprintf(stderr, "%s\n", encoder.error().c_str());
    std::exit(1);
  }
  const varn_ui::fabric::TestPattern pattern(width, height);
  Stream stream;
  for (int i = 0; i < frames; ++i) {
    auto picture = pattern.render(i);
    if (textured) {
      add_grain(picture, static_cast<std::uint32_t>(i));
    }
    stream.push_back(encoder->encode(picture).value());
  }
  return stream;
}

double decode_fps(const Stream& stream) {
  auto decoder = varn_callstream::decoder::H264Decoder::create().value();
  int pictures = 0;
  const auto start = Clock::now();
  for (const auto& frame : stream) {
    pictures += decoder.decode(frame).has_value() ? 1 : 0;
  }
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  return pictures / elapsed.count();
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

void measure_event_to_picture(const Stream& stream) {
  using namespace remote::device;
  DeviceRelay relay;
  auto session = relay.start_session(varn_ui::fabric::EndpointKey{}).value();
  session.handle_event({session.session_id(), varn_ui::fabric::SessionStarted{1280, 720}});
  std::vector<double> latencies_ms;
  for (const auto& frame : stream) {
    const auto sent = Clock::now();
    session.handle_event({session.session_id(), varn_ui::fabric::SessionFrame{frame}});
    // The view polls once per paint; here it polls as fast as it can.
    while (!session.take_decoded_frame()) {
      std::this_thread::yield();
    }
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }
  bench::print_figure("event_to_picture_ms_median", percentile(latencies_ms, 0.5), "ms");
  bench::print_figure("event_to_picture_ms_p99", percentile(latencies_ms, 0.99), "ms");
  relay.end_session(std::move(session));
}

}  // namespace

int main() {
  const Stream stream_720p = encode_pattern(1280, 720, 300);
  const Stream stream_1080p = encode_pattern(1920, 1080, 200);
  bench::print_figure("fps_720p", decode_fps(stream_720p), "frames/s");
  bench::print_figure("fps_1080p", decode_fps(stream_1080p), "frames/s");
  bench::print_figure("fps_720p_textured", decode_fps(encode_pattern(1280, 720, 100, true)), "frames/s");
  bench::print_figure("fps_1080p_textured", decode_fps(encode_pattern(1920, 1080, 60, true)), "frames/s");
  measure_event_to_picture(stream_720p);
  return 0;
}
