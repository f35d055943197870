#include "remote/rfb/session_thread.hpp"

#include <pthread.h>

#include <chrono>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/session_end.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/tcp_connect.hpp"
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
  ConnectedSession(SocketStream stream, ServerInit init, varn_base::Receiver<VncInput>& input,
                   VncSessionShared& shared)
      : stream_(std::move(stream)), framebuffer_(init.width, init.height), input_(input), shared_(shared) {}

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
      publish_frame();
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

  SocketStream stream_;
  Framebuffer framebuffer_;
  varn_base::Receiver<VncInput>& input_;
  VncSessionShared& shared_;
  Clock::time_point last_request_;
};

Result<void> run_connection(const VncConnectParams& params, varn_base::Receiver<VncInput>& input,
                            VncSessionShared& shared) {
  auto socket = connect_tcp(params.host, params.port);
  if (!socket) {
    return std::unexpected(socket.error());
  }
  SocketStream stream(std::move(*socket));
  auto init = run_handshake(stream, params.password);
  if (!init) {
    return std::unexpected(init.error());
  }
  ConnectedSession session(std::move(stream), *init, input, shared);
  if (auto started = session.start(); !started) {
    return started;
  }
  return session.run();
}

}  // namespace

void run_session_thread(VncConnectParams params, varn_base::Receiver<VncInput> input,
                        std::shared_ptr<VncSessionShared> shared) {
  ::pthread_setname_np(::pthread_self(), "remote-vnc");
  auto ended = run_connection(params, input, *shared);
  // The socket is closed by now (it lived in run_connection).
  if (!ended) {
    shared->status.update(
        [&](session::SessionStatus& status) { status = status_after_error(status, ended.error()); });
  }
}

}  // namespace remote::rfb
