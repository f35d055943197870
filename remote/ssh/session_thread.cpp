/*
 * Runs one SSH session from start to end on its own thread: configure, connect, check the host
 * key, log in, open the shell, then pump data until an end is reached. Each stage returns an error
 * text that stops the ones after it, and the thread's main function turns that text into the
 * failed status. Progress reaches the other side through shared cells, with on_news called after
 * the status has changed.
 */
#include "remote/ssh/session_thread.hpp"

#include "platform/base/display_text.hpp"
#include "platform/base/tcp_connect.hpp"
#include "remote/ssh/host_key_verification.hpp"
#include "remote/ssh/session_runtime.hpp"
#include "remote/ssh/shell_channel.hpp"
#include "remote/ssh/ssh_authentication.hpp"
#include "remote/ssh/ssh_client_config.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

using session::SessionStatus;

// Words a TCP failure; the caller puts "connect: " in front. An address lookup that brought its
// own text is worded like a resolver failure, one without gets a fixed sentence, and a system
// error passes its text through unchanged.
std::string connect_error_text(const varn_base::TcpConnectError& error, const std::string& host,
                               const varn_base::ConnectionWatch& watch) {
  using Kind = varn_base::TcpConnectError::Kind;
  switch (error.kind) {
    case Kind::no_address:
      if (error.text.empty()) {
        return "could not resolve to any address";
      }
      [[fallthrough]];
    case Kind::resolver:
      return "failed to resolve " + host + ": " + error.text;
    case Kind::stopped:
      return error.stopped == varn_base::WaitEnd::owner_gone ? "the session was ended"
                                                              : watch.timeout_text(error.stopped);
    case Kind::system:
      break;
  }
  return error.text;
}

// Resolves, connects over TCP and runs libssh's handshake up to a finished key exchange.
std::expected<void, std::string> connect(SessionRuntime& runtime, const SshStartRequest& request,
                                         SetupWatch& watch) {
  // Name lookup and TCP connect run under the same watch as the handshake below, so one set of
  // limits covers them all.
  auto socket = varn_base::connect_tcp(request.host, request.port, watch.watch());
  if (!socket) {
    return std::unexpected("connect: " + connect_error_text(socket.error(), request.host, watch.watch()));
  }
  if (auto lent = runtime.lend_socket(std::move(*socket)); !lent) {
    return std::unexpected("connect: " + lent.error());
  }
  auto connected = drive(runtime.session(), SSH_AGAIN, watch, [&] { return runtime.connect_step(); });
  // Two kinds of failure: here the waiting ended (limit, dropped handle, poll error), while below
  // libssh finished its exchange with a result other than SSH_OK.
  if (!connected) {
    return std::unexpected("connect: " + connected.error());
  }
  if (*connected != SSH_OK) {
    return std::unexpected("connect: " + library_error(runtime.session()));
  }
  return {};
}

std::expected<void, std::string> run_session_procedure(SessionThreadState& state, SessionRuntime& runtime,
                                                       SetupWatch& watch, int input_ready_fd) {
  const SshStartRequest& request = state.request;
  ssh_session session = runtime.session();
  // The options have to be in place before the connect, which reads them.
  if (auto configured = client_config::apply(session, request.host, request.port, request.user);
      !configured) {
    return configured;
  }
  if (auto connected = connect(runtime, request, watch); !connected) {
    return connected;
  }
  // Before any credential leaves the process.
  const HostKeyVerifier verifier{request.host, request.port, request.known_hosts, state.host_key_slot};
  if (auto trusted = verifier.verify(session); !trusted) {
    return trusted;
  }
  // Declared outside the branch because the login context keeps a plain pointer to it; a null
  // pointer means that nobody can be asked.
  std::optional<PromptAsker> asker;
  if (request.can_prompt) {
    asker.emplace(state.prompt_slot, std::move(state.prompt_replies), request.user + "@" + request.host);
  }
  LoginContext login{session, request, watch, asker ? &*asker : nullptr};
  auto logged_in = authenticate(login);
  // The secrets are of no more use: wiped now rather than when the session ends.
  state.request.credentials = SshCredentials{};
  // Checked only after the wipe, so that a failed login drops its credentials too.
  if (!logged_in) {
    return std::unexpected(logged_in.error());
  }
  // Stored before the status turns to connected, so whoever sees that status finds the note in
  // place.
  state.login_note->set(std::move(*logged_in));
  // The shell is local while the runtime belongs to the caller, so on every return the channel is
  // freed before its session.
  auto shell = ShellChannel::open(session, state.output, request.columns, request.rows, watch, request.on_news);
  if (!shell) {
    return std::unexpected(shell.error());
  }
  // The setup limits end here; from now on run() applies its own inactivity and keepalive rules.
  watch.watch().setup_finished();
  state.status->set(SessionStatus::connected());
  if (request.on_news) {
    request.on_news();
  }
  auto end = (*shell)->run(runtime.event(), state.input, input_ready_fd, *state.handle_dropped,
                           request.keepalive_interval);
  // Only an error text becomes a failed status. Any End value, a lost connection or inactivity
  // included, goes on to the goodbye and counts as closed.
  if (!end) {
    return std::unexpected(end.error());
  }
  (*shell)->finish(runtime.event(), *end);
  runtime.disconnect();
  // Tested and replaced in one update, so that a status other than connected is left as it is.
  state.status->update([](SessionStatus& status) {
    if (status.state == SessionStatus::State::Connected) {
      status = SessionStatus::closed();
    }
  });
  return {};
}

}  // namespace

void run_session_thread(SessionThreadState state) {
  auto runtime = SessionRuntime::create();
  auto input_ready_fd = state.input.ready_fd();
  if (!runtime || !input_ready_fd) {
    state.status->set(
        SessionStatus::failed("runtime: " + (runtime ? input_ready_fd.error() : runtime.error())));
    return;
  }
  SetupWatch watch(state.limits, *state.handle_dropped);
  auto finished = run_session_procedure(state, *runtime, watch, *input_ready_fd);
  // A dropped handle's status is read by nobody. Library and server texts are shown cleaned.
  if (!finished && !state.handle_dropped->load()) {
    state.status->set(SessionStatus::failed(varn_base::text::for_display(finished.error())));
  }
  // Comes after the status is set, so that a listener reading it now gets the last one.
  if (state.request.on_news) {
    state.request.on_news();  // the final status
  }
}

}  // namespace remote::ssh
