#include "remote/rfb/session_thread.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>

#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/clipboard_exchange.hpp"
#include "remote/rfb/decoder_state.hpp"
#include "remote/rfb/frame_publisher.hpp"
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

// One connected session: the framebuffer and the decoders' state, the stream, the clipboard
// conversation, and when we last asked for an update.
class ConnectedSession {
 public:
  ConnectedSession(SocketStream& stream, ServerInit init, varn_base::Receiver<SessionCommand>& input,
                   VncSessionShared& shared)
      : stream_(stream), framebuffer_(init.width, init.height), input_(input), shared_(shared) {}

  Result<void> start() {
    if (auto sent = request_update(false); !sent) {
      return sent;
    }
    // The picture (and with it the desktop size) is there before anyone is told it is connected.
    publish_frame();
    shared_.status.set(session::SessionStatus::connected());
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

  Result<void> send_one(SessionCommand& command) {
    if (const auto* pointer = std::get_if<PointerInput>(&command)) {
      return send_pointer_event(stream_, pointer->button_mask, pointer->x, pointer->y);
    }
    if (const auto* key = std::get_if<KeyInput>(&command)) {
      return send_key_event(stream_, key->down, key->keysym);
    }
    if (const auto* quality = std::get_if<QualityChange>(&command)) {
      return send_set_encodings(stream_, quality->quality);
    }
    if (const auto* size = std::get_if<DesktopSizeRequest>(&command)) {
      return stream_.write_all(encode_set_desktop_size(size->width, size->height, screen_id_));
    }
    return send_all(clipboard_.on_local_text(std::move(std::get<LocalClipboard>(command).utf8)));
  }

  Result<void> send_all(const std::vector<ClipboardExchange::Message>& messages) {
    for (const auto& message : messages) {
      if (auto sent = stream_.write_all(message); !sent) {
        return sent;
      }
    }
    return {};
  }

  Result<void> handle_cut_text(const ServerCutText& text) {
    auto outcome = clipboard_.on_server_cut_text(text);
    if (outcome.remote_text) {
      shared_.remote_clipboard.publish(std::move(*outcome.remote_text));
    }
    if (outcome.notice) {
      shared_.notice.publish(std::move(*outcome.notice));
    }
    return send_all(outcome.replies);
  }

  void follow_pseudo_rectangles(UpdateSummary& update) {
    if (update.cursor) {
      shared_.cursor.publish(std::make_shared<const CursorImage>(std::move(*update.cursor)));
    }
    if (update.desktop && update.desktop->extended) {
      shared_.can_resize_desktop.store(true);
      if (!update.desktop->screens.empty()) {
        screen_id_ = update.desktop->screens.front().id;
      }
      if (update.desktop->origin == ResizeOrigin::this_client && !update.desktop->resizes()) {
        shared_.notice.publish(describe_resize_status(update.desktop->status));
      }
    }
  }

  Result<void> handle_server_message() {
    auto type = wire::read_u8(stream_);
    if (!type) {
      return std::unexpected(type.error());
    }
    auto dispatched = dispatch_server_message(stream_, *type, framebuffer_, decoders_);
    if (!dispatched) {
      return std::unexpected(dispatched.error());
    }
    if (dispatched->cut_text) {
      return handle_cut_text(*dispatched->cut_text);
    }
    if (auto& update = dispatched->update) {
      follow_pseudo_rectangles(*update);
      // An update that painted nothing left the picture as published: no copy was made, and
      // nothing new is offered to the UI.
      if (update->changed()) {
        publish_frame();
      }
      // After a new size the whole picture is asked for again; the old one no longer fits.
      return request_update(!update->resized);
    }
    return {};
  }

  Result<void> request_update(bool incremental) {
    auto sent =
        send_update_request(stream_, {incremental, 0, 0, framebuffer_.width(), framebuffer_.height()});
    last_request_ = Clock::now();
    return sent;
  }

  // Replaces whatever the slot held: the UI only ever sees the newest picture, and the damage
  // gathers until the UI takes it.
  void publish_frame() {
    const DamageRegion damage = framebuffer_.take_damage();
    FramebufferSnapshot snapshot = publisher_.publish(framebuffer_, damage);
    shared_.frame.update([&](std::optional<FrameUpdate>& slot) {
      if (!slot || slot->snapshot.width != snapshot.width || slot->snapshot.height != snapshot.height) {
        const auto everything = DamageRegion::everything(snapshot.width, snapshot.height);
        slot = FrameUpdate{std::move(snapshot), everything};
        return;
      }
      slot->snapshot = std::move(snapshot);
      slot->damage.add(damage);
    });
  }

  SocketStream& stream_;
  Framebuffer framebuffer_;
  FramePublisher publisher_;
  DecoderState decoders_;
  ClipboardExchange clipboard_;
  std::uint32_t screen_id_ = 0;  // the server's id for its (first) screen, kept in resize requests
  varn_base::Receiver<SessionCommand>& input_;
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

Result<void> run_connection(VncConnectParams& params, varn_base::Receiver<SessionCommand>& input,
                            VncSessionShared& shared, varn_base::ConnectionWatch& watch) {
  auto socket = varn_base::connect_tcp(params.host, params.port, watch);
  if (!socket) {
    return std::unexpected(connect_error(socket.error(), watch));
  }
  // Small input events should leave at once; a failure here only costs latency.
  const int on = 1;
  (void)::setsockopt(socket->get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  SocketStream stream(std::move(*socket), &watch);
  auto init = run_handshake(stream, params.password, params.quality);
  params.password.reset();  // used once; a session never authenticates again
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
                        varn_base::Receiver<SessionCommand> input, std::shared_ptr<VncSessionShared> shared) {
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
