/*
 * Starts, feeds and ends device sessions by pushing requests onto a queue that the toolkit drains
 * through DevicePort. Events travel the other way: deliver hands them to the active session and
 * asks for a redraw when that session accepts them. The session id ties a session's requests and
 * events together.
 */
#include "remote/device/device_relay.hpp"

#include <memory>
#include <utility>

#include "platform/identity/endpoint_id.hpp"

namespace remote::device {

namespace fabric = varn_ui::fabric;

DeviceRelay::DeviceRelay(DecoderLaunch launch, DeviceSessionCounter counter)
    : launch_(std::move(launch)), counter_(counter) {}

std::expected<DeviceSession, std::string> DeviceRelay::start_session(std::string_view host) {
  // A host that does not parse is refused before a session id is taken or a request queued.
  const auto endpoint = varn_identity::EndpointId::parse(host);
  if (!endpoint) {
    return std::unexpected("Varn host must be an exact certified device endpoint id");
  }
  return start_session(endpoint->bytes());
}

std::expected<DeviceSession, std::string> DeviceRelay::start_session(const EndpointKey& endpoint) {
  const std::uint64_t session_id = counter_.take();
  requests_.push(fabric::OpenDeviceSession{endpoint, session_id});

  auto [wake_sender, wake_receiver] = varn_base::make_channel<WakeToken>(1);
  auto shared = std::make_shared<DecodeShared>();
  // The thread is detached and can outlive this relay, so it gets its own copy of the decoder
  // factory, a share of the slots and the receiver itself. `mutable` lets the body move them out
  // of the captures.
  auto started = launch_.start_thread(decode_thread_name, [wake = std::move(wake_receiver), shared,
                                                           make_decoder = launch_.make_decoder]() mutable {
    run_decode_loop(std::move(wake), std::move(shared), make_decoder);
  });
  if (!started) {
    // The fabric already has the open request; without a decoder nobody would watch that
    // session, so it is closed again straight away.
    requests_.push(fabric::CloseDeviceSession{session_id});
    return std::unexpected("could not start Varn frame decoder: " + started.error());
  }
  return DeviceSession(session_id, std::move(wake_sender), std::move(shared));
}

void DeviceRelay::send_input(const DeviceSession& session, fabric::DeviceInput input) {
  if (session.accepts_input()) {
    requests_.push(fabric::SendDeviceInput{std::move(input), session.session_id()});
  }
}

void DeviceRelay::end_session(DeviceSession session) {
  requests_.push(fabric::CloseDeviceSession{session.session_id()});
}

DevicePort::DevicePort(DeviceRelay& relay, DeviceSession* active, std::function<void()> request_redraw)
    : relay_(relay), active_(active), request_redraw_(std::move(request_redraw)) {}

void DevicePort::deliver(const fabric::DeviceSessionEvent& event) {
  // The event is applied even when no redraw callback was given; the callback is tested because
  // calling an empty std::function throws.
  if (active_ != nullptr && active_->handle_event(event) && request_redraw_) {
    request_redraw_();
  }
}

}  // namespace remote::device
