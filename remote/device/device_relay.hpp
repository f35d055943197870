#pragma once
// DeviceRelay: the application's side of the device fabric. It owns the queue of requests the
// toolkit takes and the session counter, starts device sessions (open request, decode thread),
// queues input for a connected session and ends sessions (close request). The one active
// DeviceSession record lives beside it in the application state.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/fabric/device_request.hpp"
#include "platform/ui/fabric/device_session_port.hpp"
#include "remote/device/decode_thread.hpp"
#include "remote/device/device_session.hpp"
#include "remote/device/device_session_counter.hpp"
#include "remote/device/frame_decoder.hpp"

namespace remote::device {

using varn_ui::fabric::DeviceRequest;
using varn_ui::fabric::EndpointKey;

// How a session's decode thread is made; the defaults are the real decoder and a real thread.
struct DecoderLaunch {
  FrameDecoderFactory make_decoder = make_h264_frame_decoder;
  ThreadStarter start_thread = start_detached_thread;
};

class DeviceRelay {
 public:
  explicit DeviceRelay(DecoderLaunch launch = {}, DeviceSessionCounter counter = {});

  // For a profile whose host is the device's endpoint id in text form. Queues the open request
  // and starts the decode thread. On failure the text is the one the session shows as Failed,
  // and no session exists.
  std::expected<DeviceSession, std::string> start_session(std::string_view host);
  std::expected<DeviceSession, std::string> start_session(const EndpointKey& endpoint);

  // Queued only while the session is connected; otherwise nothing happens.
  void send_input(const DeviceSession& session, varn_ui::fabric::DeviceInput input);

  // Queues the close request; the record is dropped on return, which ends its decode thread.
  void end_session(DeviceSession session);

  std::vector<DeviceRequest> take_requests() { return requests_.take_all(); }
  std::uint64_t next_session_id() const { return counter_.peek(); }

 private:
  DecoderLaunch launch_;
  DeviceSessionCounter counter_;
  varn_ui::fabric::DeviceRequestQueue requests_;
};

// The port the application hands the toolkit: requests from the relay, events to the active
// device session (none when the active session is not a device session).
class DevicePort final : public varn_ui::fabric::DeviceSessionPort {
 public:
  DevicePort(DeviceRelay& relay, DeviceSession* active, std::function<void()> request_redraw = {});

  std::vector<DeviceRequest> take_requests() override { return relay_.take_requests(); }
  void deliver(const varn_ui::fabric::DeviceSessionEvent& event) override;

 private:
  DeviceRelay& relay_;
  DeviceSession* active_;
  std::function<void()> request_redraw_;
};

}  // namespace remote::device
