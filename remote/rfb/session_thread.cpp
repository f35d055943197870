#include "remote/rfb/session_thread.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/session_end.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "platform/base/tcp_connect.hpp"
#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long one wait for the server lasts before queued input and the re-poll are looked at.
constexpr auto kReadWait = 100ms;
// A silent server is asked again for an update this long after the last request.
constexpr auto kRepollInterval = 500ms;

// One connected session: the framebuffer, the stream, and when we last asked for an update.
class ConnectedSession {
 public:
  ConnectedSession(SocketStream& stream, ServerInit init, varn_base::Receiver<VncInput>& input,
                   VncSessionShared& shared)
      : stream_(stream), framebuffer_(init.width, init.height), input_(input), shared_(shared) {}

  Result<void> start() {
    if (auto sent = request_update(false); !sent) {
      return sent;
    }
    shared_.status.set(session::SessionStatus::connected());
    publish_frame();
    return {};
  }

  // Ends quietly (no error) when the handle was dropped.
  Result<void> run() {
    // The queue's ready descriptor lets a new input event cut the server wait short; without
    // one (no eventfd) the 100 ms wait alone paces the input.
    const auto input_fd = input_.ready_fd();
    const std::optional<int> wake_fd = input_fd ? std::optional<int>(*input_fd) : std::nullopt;
    for (;;) {
      // What is still queued for a dropped handle is dropped with it, not sent.
      if (shared_.handle_dropped.load()) {
        return {};
      }
      auto drained = drain_input();
      if (!drained) {
        return std::unexpected(drained.error());
      }
      if (*drained == Drain::queue_closed) {
        return {};
      }
      auto ready = stream_.wait_readable(kReadWait, wake_fd);
      if (!ready) {
        return std::unexpected(ready.error());
      }
      if (*ready != SocketStream::Readiness::server_data) {
        if (Clock::now() - last_request_ >= kRepollInterval) {
          if (auto sent = request_update(true); !sent) {
            return sent;
          }
        }
        continue;
      }
      if (auto handled = handle_server_message(); !handled) {
        return handled;
      }
    }
  }

 private:
  enum class Drain { queue_empty, queue_closed };

  Result<Drain> drain_input() {
    for (;;) {
      auto item = input_.try_receive();
      if (!item) {
        return item.error() == varn_base::ReceiveError::closed ? Drain::queue_closed : Drain::queue_empty;
      }
      if (auto sent = send_one(*item); !sent) {
        return std::unexpected(sent.error());
      }
    }
  }

  Result<void> send_one(const VncInput& input) {
    if (const auto* pointer = std::get_if<PointerInput>(&input)) {
      return send_pointer_event(stream_, pointer->button_mask, pointer->x, pointer->y);
    }
    const auto& key = std::get<KeyInput>(input);
    return send_key_event(stream_, key.down, key.keysym);
  }

  Result<void> handle_server_message() {
    auto type = wire::read_u8(stream_);
    if (!type) {
      return std::unexpected(type.error());
    }
    auto dispatched = dispatch_server_message(stream_, *type, framebuffer_);
    if (!dispatched) {
      return std::unexpected(dispatched.error());
    }
    if (*dispatched) {
      // An update that painted nothing left the picture as published: no copy was made, and
      // nothing new is offered to the UI.
      if ((*dispatched)->changed()) {
        publish_frame();
      }
      return request_update(true);
    }
    return {};
  }

  Result<void> request_update(bool incremental) {
    auto sent =
        send_update_request(stream_, {incremental, 0, 0, framebuffer_.width(), framebuffer_.height()});
    last_request_ = Clock::now();
    return sent;
  }

  // Replaces whatever the slot held: the UI only ever sees the newest picture.
  void publish_frame() { shared_.frame.set(framebuffer_.snapshot()); }

  SocketStream& stream_;
  Framebuffer framebuffer_;
  varn_base::Receiver<VncInput>& input_;
  VncSessionShared& shared_;
  Clock::time_point last_request_;
};

Error connect_error(const varn_base::TcpConnectError& error, const varn_base::ConnectionWatch& watch) {
  using Kind = varn_base::TcpConnectError::Kind;
  switch (error.kind) {
    case Kind::no_address:
      return {ErrorKind::system, "could not resolve to any addresses"};
    case Kind::resolver:
      return {ErrorKind::system, error.text};
    case Kind::stopped:
      return watch_error(watch, error.stopped);
    case Kind::system:
      break;
  }
  return system_error(error.error_number);
}

Result<void> run_connection(const VncConnectParams& params, varn_base::Receiver<VncInput>& input,
                            VncSessionShared& shared, varn_base::ConnectionWatch& watch) {
  auto socket = varn_base::connect_tcp(params.host, params.port, watch);
  if (!socket) {
    return std::unexpected(connect_error(socket.error(), watch));
  }
  // Small input events should leave at once; a failure here only costs latency.
  const int on = 1;
  (void)::setsockopt(socket->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  SocketStream stream(std::move(*socket), &watch);
  auto init = run_handshake(stream, params.password);
  if (!init) {
    return std::unexpected(init.error());
  }
  watch.setup_finished();
  ConnectedSession session(stream, *init, input, shared);
  if (auto started = session.start(); !started) {
    return started;
  }
  return session.run();
}

}  // namespace

void run_session_thread(VncConnectParams params, varn_base::SetupLimits limits,
                        varn_base::Receiver<VncInput> input, std::shared_ptr<VncSessionShared> shared) {
  varn_base::ConnectionWatch watch(limits, shared->handle_dropped);
  auto ended = run_connection(params, input, *shared, watch);
  // The socket is closed by now (it lived in run_connection). Nobody reads the status of a
  // dropped handle.
  if (!ended && ended.error().kind != ErrorKind::cancelled) {
    shared->status.update(
        [&](session::SessionStatus& status) { status = status_after_error(status, ended.error()); });
  }
}

}  // namespace remote::rfb
