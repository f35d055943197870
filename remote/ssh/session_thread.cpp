#include "remote/ssh/session_thread.hpp"

#include <pthread.h>

#include "remote/ssh/host_key_verification.hpp"
#include "remote/ssh/session_runtime.hpp"
#include "remote/ssh/shell_channel.hpp"
#include "remote/ssh/ssh_authentication.hpp"
#include "remote/ssh/ssh_client_config.hpp"
#include "remote/ssh/tcp_connect.hpp"

namespace remote::ssh {
namespace {

using session::SessionStatus;

// Resolves, connects over TCP and runs libssh's handshake up to a finished key exchange.
std::expected<void, std::string> connect(SessionRuntime& runtime, const SshStartRequest& request) {
  ssh_session session = runtime.session.get();
  auto socket = connect_tcp(request.host, request.port, client_config::kInactivityTimeout);
  if (!socket) {
    return std::unexpected("connect: " + socket.error());
  }
  runtime.socket = std::move(*socket);
  const socket_t fd = runtime.socket.get();
  if (ssh_options_set(session, SSH_OPTIONS_FD, &fd) != SSH_OK) {
    return std::unexpected("connect: " + library_error(session));
  }
  auto connected =
      drive(session, SSH_AGAIN, client_config::kInactivityTimeout, [&] { return ssh_connect(session); });
  if (!connected) {
    return std::unexpected("connect: " + connected.error());
  }
  if (*connected != SSH_OK) {
    return std::unexpected("connect: " + library_error(session));
  }
  return {};
}

std::expected<void, std::string> run_session_procedure(SessionThreadState& state, SessionRuntime& runtime,
                                                       int input_ready_fd) {
  const SshStartRequest& request = state.request;
  ssh_session session = runtime.session.get();
  if (auto configured = client_config::apply(session, request.host, request.port, request.user);
      !configured) {
    return configured;
  }
  if (auto connected = connect(runtime, request); !connected) {
    return connected;
  }
  // Before any credential leaves the process.
  const HostKeyVerifier verifier{request.host, request.port, request.known_hosts, state.host_key_slot};
  if (auto trusted = verifier.verify(session); !trusted) {
    return trusted;
  }
  if (auto logged_in = authenticate(session, request.credentials); !logged_in) {
    return logged_in;
  }
  auto shell = ShellChannel::open(session, state.output, request.columns, request.rows);
  if (!shell) {
    return std::unexpected(shell.error());
  }
  state.status->set(SessionStatus::connected());
  auto end = (*shell)->run(runtime.event.get(), state.input, input_ready_fd, *state.handle_dropped);
  if (!end) {
    return std::unexpected(end.error());
  }
  (*shell)->finish(runtime.event.get(), *end);
  state.status->update([](SessionStatus& status) {
    if (status.state == SessionStatus::State::Connected) {
      status = SessionStatus::closed();
    }
  });
  return {};
}

}  // namespace

void run_session_thread(SessionThreadState state) {
  ::pthread_setname_np(::pthread_self(), "remote-ssh");
  auto runtime = SessionRuntime::create();
  auto input_ready_fd = state.input.ready_fd();
  if (!runtime || !input_ready_fd) {
    state.status->set(
        SessionStatus::failed("runtime: " + (runtime ? input_ready_fd.error() : runtime.error())));
    return;
  }
  if (auto finished = run_session_procedure(state, *runtime, *input_ready_fd); !finished) {
    state.status->set(SessionStatus::failed(finished.error()));
  }
}

}  // namespace remote::ssh
