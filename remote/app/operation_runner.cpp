// RemoteOperation for the toolkit's operation machinery: run performs one now, start begins a
// background one and remembers it, poll follows it against the live session until it ends.
// Every refusal is a value with a fixed text; background failures also carry a dotted code.
#include "platform/base/overloaded.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/host_keys/host_key_trust.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/doc/profile_form.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app {
namespace {

namespace op = varn_ui::app::operation;
using actions::RemoteOperation;
using session::SessionStatus;

constexpr const char* kKindMismatch = "remote operation kind does not match its declared contract";
constexpr const char* kViewNotBackground = "view operations do not start background work";
constexpr const char* kAnotherRunning = "another remote operation is still running";
constexpr const char* kConnectionGone = "saved connection no longer exists";
constexpr const char* kSessionInactive = "that remote session is no longer active";
constexpr const char* kNeedsSshTerminal = "text input requires a connected SSH terminal";
constexpr const char* kTransportDidNotStart = "remote transport did not start";
// Used for both early ends of a connect: the caller's own cancel, and a session that went away
// with none in its place.
constexpr const char* kConnectCancelled = "remote connection attempt cancelled";


using Outcome = std::expected<void, std::string>;

varn_ui::app::RunResult to_run_result(const Outcome& outcome) {
  if (!outcome) {
    return op::Failed{outcome.error()};
  }
  return op::Done{};
}

// Completed means the work ended within the start call itself, so no running operation is
// remembered and there is nothing left to poll.
varn_ui::app::StartResult to_start_result(const Outcome& outcome) {
  if (!outcome) {
    return op::Failed{outcome.error()};
  }
  return op::Completed{};
}

bool is_connected(const std::optional<SessionStatus>& status) {
  return status && status->state == SessionStatus::State::Connected;
}

// The operation's connection id, for the variants that carry one.
const varn_base::Uuid* connection_of(const RemoteOperation& operation) {
  // The last case accepts any other alternative but needs it to have a connection_id, so a new
  // operation without one must get its own case. The pointer leads into `operation` and lives no
  // longer than it does.
  return std::visit(varn_base::Overloaded{
                        [](const actions::ShowConnections&) -> const varn_base::Uuid* { return nullptr; },
                        [](const actions::NewConnectionForm&) -> const varn_base::Uuid* { return nullptr; },
                        [](const auto& with_id) -> const varn_base::Uuid* { return &with_id.connection_id; },
                    },
                    operation);
}

// An outside caller's operation decoded; the error is none when the type is not ours (so the
// toolkit may offer it elsewhere), otherwise why it does not decode.
using Decoded = std::expected<RemoteOperation, std::optional<std::string>>;

// The decoder's answer has two layers: an empty outer value means the type is not known here, and
// an inner error means the type is known but its payload is bad. They become an empty error and an
// error with text, which refusal tells apart.
Decoded decode(std::string_view type, std::string_view payload) {
  auto decoded = actions::decode_operation(type, payload);
  if (!decoded) {
    return std::unexpected(std::nullopt);
  }
  if (!*decoded) {
    return std::unexpected(decoded->error());
  }
  return std::move(**decoded);
}

// Shared by run and start, whose result types both accept NotHandled and Failed.
template <typename Result>
Result refusal(const std::optional<std::string>& why) {
  if (!why) {
    return op::NotHandled{};
  }
  return op::Failed{*why};
}

// The connected SSH terminal of `connection`, which text input needs, or why there is none.
std::expected<ssh::SshSession*, std::string> terminal_for_input(LiveSessions& live, const AppState& state,
                                                                const varn_base::Uuid& connection) {
  // Text goes only to the session now shown. Input meant for another saved connection is refused,
  // so it cannot end up in whichever terminal happens to be active.
  if (state.sessions.active_connection() != connection) {
    return std::unexpected(kSessionInactive);
  }
  LiveSession* session = live.active(state);
  auto* ssh = session != nullptr ? std::get_if<ssh::SshSession>(session) : nullptr;
  // This one refusal covers three cases: no live session under the active key, a session that is
  // not SSH, and an SSH session that is still connecting or has ended.
  if (ssh == nullptr || !is_connected(ssh->status())) {
    return std::unexpected(kNeedsSshTerminal);
  }
  return ssh;
}

}  // namespace

// Disconnect, trust and forget behave the same whether run or started.
Outcome RemoteApp::perform_session_operation(const RemoteOperation& operation) {
  // Disconnect is handled first and needs no saved profile, only that the named connection is the
  // active one. What remains below is trust or forget, and both need the profile.
  if (const auto* disconnect = std::get_if<actions::Disconnect>(&operation)) {
    if (state_.sessions.active_connection() != disconnect->connection_id) {
      return std::unexpected(kSessionInactive);
    }
    apply(target::Disconnect{}, document());
    return {};
  }
  // The dereference relies on both callers handling the two operations without an id in their own
  // cases, so connection_of cannot give null here.
  const varn_base::Uuid& id = *connection_of(operation);
  const doc::ConnectionProfile* profile = find(id);
  if (profile == nullptr) {
    return std::unexpected(kConnectionGone);
  }
  const auto* trust = std::get_if<actions::TrustSshHostKey>(&operation);
  const HostKeyChange change = trust != nullptr ? HostKeyChange::Trust : HostKeyChange::Forget;
  const doc::ConnectionProfile target = *profile;  // a copy: starting a session may change the list
  // Only the active session can vouch for the key. When another connection is shown, nothing is
  // reported, and change_host_key has to decide without a live problem.
  const auto reported =
      state_.sessions.active_connection() == id ? host_key_problem_of(active_session()) : std::nullopt;
  // For trust, the key the caller observed goes along, so that it can be compared with the one the
  // session is waiting on; forget has no key to approve and passes null.
  if (auto changed = change_host_key(change, target, trust != nullptr ? &trust->observed : nullptr, reported);
      !changed) {
    // A failure without a text counts as done, so control goes on to the step below as if the
    // change had succeeded.
    if (auto text = operation_text(change, changed.error())) {
      return std::unexpected(std::move(*text));
    }
  }
  // A trusted key is followed by a new session for the same connection, while forgetting a key
  // ends the active session and starts nothing.
  if (change == HostKeyChange::Trust) {
    apply(target::StartSession{id}, document());
  } else {
    apply(target::Disconnect{}, document());
  }
  return {};
}

// Decodes the operation, checks it against the kind the caller declared, then carries it out at
// once. A type that does not belong here gives NotHandled, while a bad payload or a kind mismatch
// gives Failed.
varn_ui::app::RunResult RemoteApp::run_operation(varn_ui::app::RequestedKind kind, std::string_view type,
                                                 std::string_view payload) {
  if (kind == varn_ui::app::RequestedKind::None) {
    return op::NotHandled{};
  }
  const Decoded decoded = decode(type, payload);
  if (!decoded) {
    return refusal<varn_ui::app::RunResult>(decoded.error());
  }
  const RemoteOperation& operation = *decoded;
  // The cast compares the two enumerations by number, so their values have to stay in step.
  if (kind != static_cast<varn_ui::app::RequestedKind>(actions::operation_kind(operation))) {
    return op::Failed{kKindMismatch};
  }
  request_redraw();
  return std::visit(
      varn_base::Overloaded{
          [&](const actions::ShowConnections&) -> varn_ui::app::RunResult {
            activate(target::ShowList{}, scratch_document_);
            return op::Done{};
          },
          [&](const actions::NewConnectionForm&) -> varn_ui::app::RunResult {
            activate(target::NewConnection{}, scratch_document_);
            return op::Done{};
          },
          [&](const actions::EditConnection& edit) -> varn_ui::app::RunResult {
            if (find(edit.connection_id) == nullptr) {
              return op::Failed{kConnectionGone};
            }
            activate(target::Edit{edit.connection_id}, scratch_document_);
            return op::Done{};
          },
          [&](const actions::Connect& connect) -> varn_ui::app::RunResult {
            if (find(connect.connection_id) == nullptr) {
              return op::Failed{kConnectionGone};
            }
            // Done means only that the session was asked to start, not that it connected. A caller
            // who needs the outcome uses start_operation and polls.
            apply(target::StartSession{connect.connection_id}, document());
            return op::Done{};
          },
          [&](const actions::SendText& send) -> varn_ui::app::RunResult {
            const auto terminal = terminal_for_input(live_, state_, send.connection_id);
            if (!terminal) {
              return op::Failed{terminal.error()};
            }
            // This reports only what send_input returns at once; start_operation uses the
            // acknowledged form, whose reply is picked up later by polling.
            return to_run_result((*terminal)->send_input(send.text));
          },
          [&](const auto&) -> varn_ui::app::RunResult { return to_run_result(perform_session_operation(operation)); },
      },
      operation);
}

// Begins background work and remembers at most one piece of it in running_operation. A disconnect
// let through during a connect leaves that record in place; the next poll with the connect's
// ticket then finds no active connection and reports it as cancelled.
varn_ui::app::StartResult RemoteApp::start_operation(const varn_ui::app::Ticket& ticket,
                                                     varn_ui::app::RequestedKind kind, std::string_view type,
                                                     std::string_view payload) {
  if (kind != varn_ui::app::RequestedKind::Background) {
    return op::NotHandled{};
  }
  const Decoded decoded = decode(type, payload);
  if (!decoded) {
    return refusal<varn_ui::app::StartResult>(decoded.error());
  }
  const RemoteOperation& operation = *decoded;
  // A disconnect is how a caller stops the connect it is waiting for, so it never waits behind it.
  if (running_operation && !std::holds_alternative<actions::Disconnect>(operation)) {
    return op::Failed{kAnotherRunning};
  }
  request_redraw();
  return std::visit(
      varn_base::Overloaded{
          [&](const actions::ShowConnections&) -> varn_ui::app::StartResult { return op::Failed{kViewNotBackground}; },
          [&](const actions::NewConnectionForm&) -> varn_ui::app::StartResult {
            return op::Failed{kViewNotBackground};
          },
          [&](const actions::EditConnection&) -> varn_ui::app::StartResult { return op::Failed{kViewNotBackground}; },
          [&](const actions::Connect& connect) -> varn_ui::app::StartResult {
            const doc::ConnectionProfile* profile = find(connect.connection_id);
            if (profile == nullptr) {
              return op::Failed{kConnectionGone};
            }
            // Readiness is checked before anything starts, so a profile that cannot connect is
            // refused without touching the current session.
            switch (const doc::Readiness readiness = doc::readiness(*profile)) {
              case doc::Readiness::Ready:
                break;
              case doc::Readiness::InvalidProfile:
                // check_target can name the exact fault in the profile; when it finds none, the
                // general readiness text is used instead.
                if (auto message = doc::check_target(profile->kind, profile->host, profile->auth)) {
                  return op::Failed{*message};
                }
                return op::Failed{std::string(doc::readiness_text(readiness, profile->kind))};
              case doc::Readiness::NeedsCapability:
              case doc::Readiness::BackendUnavailable:
                return op::Failed{std::string(doc::readiness_text(readiness, profile->kind))};
            }
            apply(target::StartSession{connect.connection_id}, document());
            // The status is read right after the start and decides the answer: still connecting is
            // remembered for polling, already connected is complete, and any other state fails
            // with its own message.
            const auto status = session_status();
            if (!status || status->state == SessionStatus::State::Closed) {
              return op::Failed{kTransportDidNotStart};
            }
            switch (status->state) {
              case SessionStatus::State::Connecting:
                // last_key is read after the session has started, so it is the key of this
                // attempt. poll_operation compares against it to notice a newer session, even one
                // to the same connection.
                running_operation = ConnectingOperation{ticket, connect.connection_id, state_.sessions.last_key.value};
                return op::Started{};
              case SessionStatus::State::Connected:
                return op::Completed{};
              default:
                return op::Failed{status->message};
            }
          },
          [&](const actions::SendText& send) -> varn_ui::app::StartResult {
            const auto terminal = terminal_for_input(live_, state_, send.connection_id);
            if (!terminal) {
              return op::Failed{terminal.error()};
            }
            auto receiver = (*terminal)->send_input_acknowledged(send.text);
            if (!receiver) {
              return op::Failed{receiver.error()};
            }
            // The receiver moves into the record, since the reply arrives after this call returns.
            // The session key is kept with it, so that polling can tell when the session has been
            // replaced.
            running_operation =
                DeliveringTextOperation{ticket, send.connection_id, state_.sessions.last_key.value, std::move(*receiver)};
            return op::Started{};
          },
          [&](const auto&) -> varn_ui::app::StartResult {
            return to_start_result(perform_session_operation(operation));
          },
      },
      operation);
}

// Each call looks once and never waits. Anything other than NoNews ends the operation and clears
// running_operation, which makes room for the next start.
varn_ui::app::PollResult RemoteApp::poll_operation(const varn_ui::app::Ticket& ticket, bool cancel) {
  if (!running_operation) {
    return op::NoNews{};
  }
  if (auto* connecting = std::get_if<ConnectingOperation>(&*running_operation);
      connecting != nullptr && cancel && connecting->ticket == ticket) {
    // Cancelling disconnects only the session this attempt started. If the attempt was remembered
    // with generation 4 and last_key is now 5, a newer session is left running and only the record
    // is dropped.
    if (state_.sessions.active_connection() == connecting->connection &&
        state_.sessions.last_key.value == connecting->generation) {
      apply(target::Disconnect{}, document());
    }
    running_operation.reset();
    return op::Cancelled{kConnectCancelled};
  }
  const bool same_session = std::visit(
      [&](const auto& remembered) {
        // The connection alone is not enough: reconnecting to the same profile keeps the id but
        // takes a new key.
        return state_.sessions.active_connection() == remembered.connection &&
               state_.sessions.last_key.value == remembered.generation;
      },
      *running_operation);
  // A caller with another ticket learns nothing and leaves the remembered operation as it is.
  if (std::visit([&](const auto& remembered) { return remembered.ticket != ticket; }, *running_operation)) {
    return op::NoNews{};
  }
  auto finish = [&](varn_ui::app::PollResult result) {
    // `result` is held by value, so its texts are already copied when the reset destroys the
    // record. References into the record, such as `delivering`, must not be used after this.
    running_operation.reset();
    request_redraw();
    return result;
  };
  if (std::holds_alternative<ConnectingOperation>(*running_operation)) {
    // Ended without a new session taking its place: a disconnect (or the profile's deletion)
    // stopped the attempt.
    if (!same_session && !state_.sessions.active_connection()) {
      return finish(op::Cancelled{kConnectCancelled});
    }
    // Reached only when some connection is still active, because the check above has taken the
    // case with none; swapping the two would report a plain disconnect as a replacement.
    if (!same_session) {
      return finish(op::FailedWithCode{"remote.session_replaced",
                                       "the connection attempt was superseded by a newer session"});
    }
    const auto status = session_status();
    // Here the session is still the one that was started, but it closed by itself before it was
    // ready, so this is a failure and not a cancellation.
    if (!status || status->state == SessionStatus::State::Closed) {
      return finish(
          op::FailedWithCode{"remote.connection_closed", "remote connection closed before it became ready"});
    }
    switch (status->state) {
      case SessionStatus::State::Connecting:
        return op::NoNews{};
      case SessionStatus::State::Connected:
        return finish(op::Completed{});
      case SessionStatus::State::Unavailable:
        return finish(op::FailedWithCode{"remote.transport_unavailable", status->message});
      // The remaining states are failures that carry their own message; the code separates them
      // from a transport that is unavailable.
      default:
        return finish(op::FailedWithCode{"remote.connect_failed", status->message});
    }
  }
  auto& delivering = std::get<DeliveringTextOperation>(*running_operation);
  // Checked before the reply is read, so once the session has been replaced the operation fails
  // even if an acknowledgement is already waiting.
  if (!same_session) {
    return finish(op::FailedWithCode{"remote.session_replaced",
                                     "the SSH session ended before input delivery was acknowledged"});
  }
  auto acknowledgement = delivering.acknowledgement.try_receive();
  // A reply has two layers: the outer one says whether something arrived, the inner one whether
  // the input was delivered or why it was not.
  if (acknowledgement) {
    if (!*acknowledgement) {
      return finish(op::FailedWithCode{"remote.input_failed", acknowledgement->error()});
    }
    return finish(op::Completed{});
  }
  // With the sender gone no reply can ever come, so the operation ends here instead of being
  // polled forever. Any other receive error means the reply is not there yet.
  if (acknowledgement.error() == varn_base::ReplyError::sender_gone) {
    return finish(
        op::FailedWithCode{"remote.input_worker_lost", "remote input worker stopped before acknowledgement"});
  }
  return op::NoNews{};
}

}  // namespace remote::app
