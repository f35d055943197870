#include "platform/ui/fabric/loopback_fabric.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

#include "platform/ui/fabric/h264_encoder.hpp"
#include "platform/ui/fabric/test_pattern.hpp"

namespace varn_ui::fabric {
namespace {

using Clock = std::chrono::steady_clock;

// Sleeps until `deadline`; answers false when asked to stop first.
bool wait_until(std::stop_token stop, Clock::time_point deadline) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_until(lock, stop, deadline, [] { return false; });
  return !stop.stop_requested();
}

void stream_test_pattern(std::stop_token stop, LoopbackDevice device, std::uint64_t session_id,
                         std::shared_ptr<EventOutbox> outbox) {
  // Named, so a thread list (top -H, a debugger) tells the device's stream from the program.
  ::pthread_setname_np(::pthread_self(), "varn-loopback");
  auto encoder = H264Encoder::create({.width = device.width,
                                      .height = device.height,
                                      .frames_per_second = device.frames_per_second,
                                      .keyframe_interval = device.frames_per_second});
  if (!encoder) {
    outbox->end_session(session_id, {"loopback device could not start its encoder: " + encoder.error()});
    return;
  }
  outbox->push({session_id, SessionStarted{device.width, device.height}});

  const TestPattern pattern(device.width, device.height);
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / device.frames_per_second));
  auto deadline = Clock::now();
  for (std::uint64_t frame_index = 0; !stop.stop_requested(); ++frame_index) {
    if (outbox->has_room_for_frame()) {
      auto bytes = encoder->encode(pattern.render(frame_index));
      if (!bytes) {
        outbox->end_session(session_id, {"loopback device could not encode a frame: " + bytes.error()});
        return;
      }
      outbox->try_push_frame(session_id, {std::move(*bytes)});
    }
    // Real time: a late frame is not made up for with a burst.
    deadline = std::max(deadline + period, Clock::now());
    if (!wait_until(stop, deadline)) {
      return;
    }
  }
}

}  // namespace

LoopbackFabric::LoopbackFabric(std::vector<LoopbackDevice> devices)
    : devices_(std::move(devices)), outbox_(std::make_shared<EventOutbox>(max_waiting_frames)) {}

LoopbackFabric::~LoopbackFabric() = default;  // each jthread asks its stream to stop and joins it

void LoopbackFabric::submit(DeviceRequest request) {
  if (const auto* open_request = std::get_if<OpenDeviceSession>(&request)) {
    open(*open_request);
  } else if (auto* input = std::get_if<SendDeviceInput>(&request)) {
    recorded_input_.push_back({input->session_id, input->input});
  } else if (const auto* close_request = std::get_if<CloseDeviceSession>(&request)) {
    close(close_request->session_id);
  }
}

std::vector<DeviceSessionEvent> LoopbackFabric::take_events() {
  return outbox_->take_all();
}

void LoopbackFabric::open(const OpenDeviceSession& request) {
  if (streams_.contains(request.session_id)) {
    return;  // already streaming under this id
  }
  outbox_->push({request.session_id, SessionConnecting{}});
  const auto device = std::ranges::find(devices_, request.endpoint, &LoopbackDevice::endpoint);
  if (device == devices_.end()) {
    outbox_->end_session(request.session_id, {"No loopback device has this endpoint id"});
    return;
  }
  streams_.emplace(request.session_id,
                   std::jthread(stream_test_pattern, *device, request.session_id, outbox_));
}

void LoopbackFabric::close(std::uint64_t session_id) {
  // The closed event goes out at once; the stream thread stops at its next frame and is joined
  // when the fabric goes, so closing never waits on an encode.
  auto stream = streams_.find(session_id);
  if (stream == streams_.end()) {
    return;
  }
  outbox_->end_session(session_id, {FixedCloseReason::control_closed});
  stream->second.request_stop();
  stopping_streams_.push_back(std::move(stream->second));
  streams_.erase(stream);
}

}  // namespace varn_ui::fabric
