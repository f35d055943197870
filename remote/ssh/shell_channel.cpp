#include "remote/ssh/shell_channel.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <libssh/server.h>  // ssh_send_keepalive(), which clients may use as well

#include "remote/ssh/session_runtime.hpp"
#include "remote/ssh/ssh_client_config.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

constexpr const char* kTerminalType = "xterm-256color";
// How long the goodbye may wait for queued packets to leave before the socket closes.
constexpr int kGoodbyeFlushMilliseconds = 2000;

}  // namespace

ShellChannel::ShellChannel(ssh_session session, varn_base::Sender<std::string> output,
                           std::function<void()> on_output)
    : session_(session), output_(std::move(output)), on_output_(std::move(on_output)) {
  callbacks_.userdata = this;
  callbacks_.channel_data_function = &ShellChannel::on_data;
  callbacks_.channel_eof_function = &ShellChannel::on_eof;
  callbacks_.channel_close_function = &ShellChannel::on_close;
  ssh_callbacks_init(&callbacks_);
}

std::expected<std::unique_ptr<ShellChannel>, std::string> ShellChannel::open(
    ssh_session session, varn_base::Sender<std::string> output, std::uint16_t columns, std::uint16_t rows,
    SetupWatch& watch, std::function<void()> on_output) {
  std::unique_ptr<ShellChannel> shell(new ShellChannel(session, std::move(output), std::move(on_output)));
  shell->channel_.reset(ssh_channel_new(session));
  if (!shell->channel_) {
    return std::unexpected(library_error(session));
  }
  ssh_channel channel = shell->channel_.get();
  // Before the channel opens, so that no byte of output can bypass the callback.
  if (ssh_set_channel_callbacks(channel, &shell->callbacks_) != SSH_OK) {
    return std::unexpected(library_error(session));
  }
  auto opened = drive(session, SSH_AGAIN, watch, [&] { return ssh_channel_open_session(channel); });
  if (!opened) {
    return std::unexpected(opened.error());
  }
  if (*opened != SSH_OK) {
    return std::unexpected(library_error(session));
  }
  // Both requests are answered by the server, but a refusal is no reason to end: without a
  // terminal the shell still runs, and without a shell the server closes the channel itself.
  // Only a connection or channel that went away is a failure.
  const auto refused_but_alive = [&] {
    return ssh_is_connected(session) != 0 && ssh_channel_is_open(channel) != 0;
  };
  // No terminal modes, no pixel size.
  auto terminal = drive(session, SSH_AGAIN, watch,
                        [&] { return ssh_channel_request_pty_size(channel, kTerminalType, columns, rows); });
  if (!terminal) {
    return std::unexpected(terminal.error());
  }
  if (*terminal != SSH_OK && !refused_but_alive()) {
    return std::unexpected(library_error(session));
  }
  auto shell_request = drive(session, SSH_AGAIN, watch, [&] { return ssh_channel_request_shell(channel); });
  if (!shell_request) {
    return std::unexpected(shell_request.error());
  }
  if (*shell_request != SSH_OK && !refused_but_alive()) {
    return std::unexpected(library_error(session));
  }
  return shell;
}

int ShellChannel::on_data(ssh_session, ssh_channel, void* data, std::uint32_t length, int, void* self) {
  auto& shell = *static_cast<ShellChannel*>(self);
  // Standard error is not told apart. Waiting here while the queue is full is deliberate.
  if (!shell.output_gone_ && !shell.output_.send(std::string(static_cast<const char*>(data), length))) {
    shell.output_gone_ = true;
  } else if (shell.on_output_) {
    shell.on_output_();
  }
  return static_cast<int>(length);
}

void ShellChannel::on_eof(ssh_session, ssh_channel, void* self) {
  static_cast<ShellChannel*>(self)->remote_ended_ = true;
}

void ShellChannel::on_close(ssh_session, ssh_channel, void* self) {
  static_cast<ShellChannel*>(self)->remote_ended_ = true;
}

std::optional<ShellChannel::End> ShellChannel::ended() const {
  if (output_gone_) {
    return End::OutputGone;
  }
  if (input_closed_) {
    return End::InputClosed;
  }
  if (remote_ended_ || ssh_channel_is_eof(channel_.get()) != 0) {
    return End::RemoteEnded;
  }
  if (ssh_is_connected(session_) == 0 || ssh_channel_is_closed(channel_.get()) != 0) {
    return End::ConnectionLost;
  }
  return std::nullopt;
}

bool ShellChannel::libssh_holds_unsent_bytes() const {
  return (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0;
}

std::expected<void, std::string> ShellChannel::continue_write() {
  while (pending_ && pending_->written < pending_->input.bytes.size()) {
    // libssh accepts whatever the window allows, and a server may grant a window of 4 GiB
    // without ever reading: more waits until the socket has taken what libssh holds.
    if (libssh_holds_unsent_bytes()) {
      return {};
    }
    if (ssh_channel_window_size(channel_.get()) == 0) {
      return {};  // the server's window adjust arrives through the socket
    }
    const std::string& bytes = pending_->input.bytes;
    const int written = ssh_channel_write(channel_.get(), bytes.data() + pending_->written,
                                          static_cast<std::uint32_t>(bytes.size() - pending_->written));
    if (written < 0) {
      std::string error = library_error(session_);
      if (pending_->input.ack) {
        std::move(*pending_->input.ack).send(std::unexpected(error));
      }
      pending_.reset();
      return std::unexpected(std::move(error));
    }
    if (written == 0) {
      return {};
    }
    pending_->written += static_cast<std::size_t>(written);
  }
  if (pending_) {
    if (pending_->input.ack) {
      std::move(*pending_->input.ack).send(InputResult{});  // a receiver that has gone is fine
    }
    pending_.reset();
  }
  return {};
}

std::expected<void, std::string> ShellChannel::take_input(varn_base::Receiver<SshInput>& input,
                                                          const std::atomic<bool>& handle_dropped) {
  if (handle_dropped.load()) {
    input_closed_ = true;  // what is still queued dies with the queue; its acks report disconnection
    return {};
  }
  auto message = input.try_receive();
  if (!message) {
    input_closed_ = message.error() == varn_base::ReceiveError::closed;
    return {};
  }
  if (message->resize) {
    // A window-change wants no reply. Should it fail, the connection is gone, which the loop
    // sees next as a lost connection.
    (void)ssh_channel_change_pty_size(channel_.get(), message->resize->columns, message->resize->rows);
    return {};
  }
  pending_ = PendingWrite{std::move(*message), 0};
  return continue_write();
}

std::expected<ShellChannel::End, std::string> ShellChannel::run(
    ssh_event event, varn_base::Receiver<SshInput>& input, int input_ready_fd,
    const std::atomic<bool>& handle_dropped, std::chrono::milliseconds keepalive_interval) {
  if (ssh_event_add_session(event, session_) != SSH_OK) {
    return std::unexpected(library_error(session_));
  }
  std::minstd_rand coin(std::random_device{}());
  auto last_traffic = Clock::now();
  const bool keepalives = keepalive_interval.count() > 0;
  auto next_keepalive = keepalives ? last_traffic + keepalive_interval : Clock::time_point::max();
  int unanswered = 0;
  // libssh counts every byte it reads from the socket, whoever made it read (our poll, or its
  // own inside a write or a keepalive), so this sees an answer however it was taken in.
  ssh_counter_struct received{};
  ssh_set_counters(session_, &received, nullptr);
  struct CountersOff {
    ssh_session session;
    ~CountersOff() { ssh_set_counters(session, nullptr, nullptr); }
  } counters_off{session_};
  std::uint64_t heard_until = received.in_bytes;
  for (;;) {
    if (keepalives && Clock::now() >= next_keepalive) {
      // The server must answer a global request that wants a reply (RFC 4254 4), so silence
      // since the last one means it did not. Anything it sent counts as an answer.
      unanswered = received.in_bytes != heard_until ? 0 : unanswered + 1;
      heard_until = received.in_bytes;
      if (unanswered >= kUnansweredKeepalives) {
        return std::unexpected(kServerSilentText);
      }
      // libssh keeps one global request in flight: the first call may only collect the answer
      // to the previous one, so a second call makes sure a new one is on its way.
      ssh_send_keepalive(session_);
      ssh_send_keepalive(session_);
      next_keepalive = Clock::now() + keepalive_interval;
    }
    if (handle_dropped.load()) {
      input_closed_ = true;  // what is still queued dies with the queue
    }
    if (auto written = continue_write(); !written) {
      return std::unexpected(written.error());
    }
    if (auto end = ended()) {
      return *end;
    }
    // While a write waits for the server (its window, or the socket taking libssh's buffer),
    // further input waits in the queue.
    pollfd fds[2] = {{ssh_get_fd(session_), socket_events(session_), 0}, {input_ready_fd, POLLIN, 0}};
    const nfds_t watched = pending_ || libssh_holds_unsent_bytes() ? 1 : 2;
    const auto inactive_at = last_traffic + client_config::kInactivityTimeout;
    const int wait = std::min({poll_timeout(inactive_at), poll_timeout(next_keepalive),
                               static_cast<int>(varn_base::ConnectionWatch::kOwnerCheckInterval.count())});
    const int ready = ::poll(fds, watched, wait);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(os_error_text(errno));
    }
    if (ready == 0) {
      if (Clock::now() >= inactive_at) {
        return End::Inactive;
      }
      continue;
    }
    const bool socket_ready = fds[0].revents != 0;
    const bool input_ready = watched == 2 && fds[1].revents != 0;
    // Both ready: a coin decides, so that neither direction can starve the other.
    const bool input_first = input_ready && (!socket_ready || (coin() & 1) != 0);
    if (input_first) {
      if (auto taken = take_input(input, handle_dropped); !taken) {
        return std::unexpected(taken.error());
      }
    } else {
      last_traffic = Clock::now();
      // Also processes what libssh buffered earlier, including after the server's end-of-file.
      ssh_event_dopoll(event, 0);
    }
  }
}

void ShellChannel::finish(ssh_event event, End end) {
  if ((end == End::InputClosed || end == End::OutputGone) && ssh_channel_is_open(channel_.get()) != 0) {
    ssh_channel_send_eof(channel_.get());
  }
  // Freeing an open channel sends its close; libssh's disconnect would free it behind our back.
  channel_.reset();
  if (ssh_is_connected(session_) != 0) {
    ssh_blocking_flush(session_, kGoodbyeFlushMilliseconds);
    // libssh writes to the socket only after a poll found it writable, and the socket closes
    // right after the disconnect message is queued: one more poll lets the message out at once.
    ssh_event_dopoll(event, 0);
  }
}

}  // namespace remote::ssh
