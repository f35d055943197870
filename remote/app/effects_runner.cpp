// The effects runner: `activate` runs `update` and then carries out what it asked for, in order
// (transports, the shared document, the host-key store), reporting results back as targets. Each
// tick reads what the running sessions produced: status into the state, terminal bytes into the
// screen, the newest picture into the frame. No session thread ever wakes the UI thread; these
// reads never wait, and no picture is copied.
#include "platform/base/overloaded.hpp"
#include "remote/app/host_keys/host_key_trust.hpp"
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/session/terminal/terminal_tick.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/pages/shell/frame.hpp"
#include "remote/app/pages/shell/shell.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/app/update/update.hpp"
#include "remote/doc/connection_document.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace remote::app {
namespace {

LiveSession start_transport(const doc::ConnectionProfile& profile, ssh::PtySize terminal_size,
                            const std::function<void()>& waker, device::DeviceRelay& relay) {
  switch (profile.kind) {
    case doc::ConnectionKind::Ssh: {
      // The window asks for what the environment does not give (a password, a passphrase, a
      // server's questions) on the session page.
      auto request = ssh::build_ssh_start_request(profile, ssh::Prompting::Available);
      if (!request) {
        return FailedSession{request.error()};
      }
      request->columns = terminal_size.columns;
      request->rows = terminal_size.rows;
      request->on_news = waker;
      auto started = ssh::start_ssh_session(std::move(*request));
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Vnc: {
      auto started =
          rfb::VncSession::start(rfb::VncConnectParams::with_password_from_environment(profile.host, profile.port));
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Varn: {
      // The stored host exactly as saved: readiness trims, the relay must not.
      auto started = relay.start_session(profile.host);
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Rdp:
      break;
  }
  // Readiness stops RDP before a transport is chosen.
  return UnavailableSession{doc::Readiness::BackendUnavailable, profile.kind};
}

target::SessionRead read_of(SessionKey key, const LiveSession* session) {
  return target::SessionRead{key, status_of(session), host_key_problem_of(session), std::chrono::system_clock::now(),
                             login_prompt_of(session)};
}

}  // namespace

void RemoteApp::activate(const UiTarget& target, varn_doc::Document& document) {
  request_redraw();
  // The state answers from what the sessions report now: trusting a key needs the key they show.
  read_sessions();
  apply(target, document);
}

void RemoteApp::apply(const UiTarget& target, varn_doc::Document& document) {
  Effects effects;
  update(state_, target, effects);
  run(effects.take(), document);
  pages::shell::follow_state(*frame_, state_);
}

void RemoteApp::run(const std::vector<Effect>& requested, varn_doc::Document& document) {
  for (const Effect& effect : requested) {
    run_effect(effect, document);
  }
  // A transport started or stopped: the state learns what it says now (a read costs one status).
  if (!requested.empty()) {
    read_sessions();
  }
}

void RemoteApp::run_effect(const Effect& requested, varn_doc::Document& document) {
  std::visit(
      varn_base::Overloaded{
          [&](const effect::StartTransport& start) {
            frame_->session_view.reset_picture();
            live_.insert(start.key, start_transport(start.profile, start.terminal_size, waker_, relay_));
          },
          [&](const effect::ShowUnavailable& shown) {
            frame_->session_view.reset_picture();
            live_.insert(shown.key, UnavailableSession{shown.readiness, shown.kind});
          },
          [&](const effect::ShowFailure& shown) {
            frame_->session_view.reset_picture();
            live_.insert(shown.key, FailedSession{shown.message});
          },
          [&](const effect::StopTransport& stop) {
            frame_->session_view.reset_picture();
            auto stopped = live_.remove(stop.key);
            // A device session also tells the fabric, which would otherwise keep streaming to a
            // session nobody watches; any other transport stops when dropped here.
            if (stopped && std::holds_alternative<device::DeviceSession>(*stopped)) {
              relay_.end_session(std::get<device::DeviceSession>(std::move(*stopped)));
            }
          },
          [&](const effect::ResizeTerminal& resize) {
            if (auto* ssh = live_.find(resize.key) ? std::get_if<ssh::SshSession>(live_.find(resize.key)) : nullptr) {
              ssh->resize_terminal(resize.size);
            }
          },
          [&](const effect::DispatchAction& dispatch) { dispatch_action(dispatch.action, document); },
          [&](const effect::SeedDocument& seed) {
            for (const doc::ConnectionProfile& profile : seed.profiles) {
              if (auto written = doc::upsert_connection(document, profile); !written) {
                log(LogLevel::Warning, "document", "could not save " + profile.id.to_string() + ": " + written.error());
              }
            }
          },
          [&](const effect::AnswerPrompt& answer) {
            pages::session::PromptAnswers& answers = frame_->session_page.prompt_answers;
            LiveSession* session = live_.find(answer.key);
            if (auto* shown = std::get_if<DisplayOnlySession>(session)) {
              shown->prompt.reset();  // a review state: the answers go nowhere
              answers.take();
              return;
            }
            auto* ssh = std::get_if<ssh::SshSession>(session);
            if (ssh == nullptr || answers.prompt != answer.prompt) {
              return;
            }
            // A question already gone (the server hung up, the attempt ended) has nobody to
            // answer; the status says why.
            if (auto sent = ssh->answer_prompt(answer.prompt, answers.take()); !sent) {
              log(LogLevel::Warning, "ssh", "login answers not sent: " + sent.error());
            }
          },
          [&](const effect::CancelPrompt& cancel) {
            LiveSession* session = live_.find(cancel.key);
            if (auto* ssh = std::get_if<ssh::SshSession>(session)) {
              (void)ssh->cancel_prompt(cancel.prompt);
            } else if (auto* shown = std::get_if<DisplayOnlySession>(session)) {
              shown->prompt.reset();
            }
          },
          [&](const effect::ChangeHostKey& change) {
            // Re-checked against what the session reports at this moment, not when the dialog opened.
            const auto shown = state_.sessions.active_connection();
            const auto reported =
                shown == change.profile.id ? host_key_problem_of(active_session()) : std::nullopt;
            const auto changed = change_host_key(change.change, change.profile,
                                                 change.approved ? &*change.approved : nullptr, reported);
            std::optional<HostKeyFailure> failure;
            if (!changed) {
              failure = changed.error();
            }
            apply(target::HostKeyChanged{change.change, change.profile.id, std::move(failure)}, document);
          },
      },
      requested);
}

bool RemoteApp::read_sessions() {
  bool changed = false;
  // By index: a read writes the entry it reads, and adds or removes none.
  for (std::size_t i = 0; i < state_.sessions.entries.size(); ++i) {
    const SessionEntry& entry = state_.sessions.entries[i];
    target::SessionRead read = read_of(entry.key, live_.find(entry.key));
    if (read.status == entry.status && read.host_key == entry.host_key && read.prompt == entry.prompt) {
      continue;
    }
    Effects none;
    update(state_, read, none);
    changed = true;
  }
  if (changed) {
    // A question that came or went has its answer fields made or wiped before any key arrives.
    pages::shell::follow_state(*frame_, state_);
  }
  return changed;
}

void RemoteApp::show_session(const varn_base::Uuid& connection, LiveSession session) {
  // Stopped as any replaced session is: a device session also tells the fabric.
  for (const SessionEntry& entry : state_.sessions.entries) {
    run_effect(effect::StopTransport{entry.key}, document());
  }
  frame_->session_view.reset_picture();
  const SessionKey key{++state_.sessions.last_key.value};
  state_.sessions.entries = {SessionEntry{.key = key, .connection = connection}};
  state_.sessions.active = key;
  state_.page = page::Session{connection};
  live_.insert(key, std::move(session));
  read_sessions();
  request_redraw();
}

void RemoteApp::replace_transport(LiveSession session) {
  if (state_.sessions.active) {
    live_.insert(*state_.sessions.active, std::move(session));
  }
}

void RemoteApp::tick(Clock::time_point now) {
  pages::shell::Frame& frame = *frame_;
  const double seconds = std::chrono::duration<double>(now - frame.last_frame).count();
  frame.last_frame = now;
  apply(target::ClockAdvanced{seconds, frame.animations_enabled}, document());
  if (frame.animations_enabled) {
    if (state_.navigation.is_moving()) {
      request_redraw();
    }
    if (frame.tooltip.tick(now)) {
      request_redraw();
    }
  }
  if (read_sessions()) {
    request_redraw();
  }
  pages::session::terminal::follow_terminal_area(view(), now);
  pump_active_session();
  pages::session::terminal::follow_terminal_output(view());
}

void RemoteApp::pump_active_session() {
  LiveSession* session = live_.active(state_);
  if (session == nullptr) {
    return;
  }
  SessionViewState& view = frame_->session_view;
  std::visit(varn_base::Overloaded{
                 [&](ssh::SshSession& ssh) {
                   if (ssh.pump_output()) {
                     request_redraw();
                   }
                 },
                 [&](rfb::VncSession& vnc) {
                   if (auto snapshot = vnc.take_frame(view.last_framebuffer_generation)) {
                     view.show_snapshot(std::move(*snapshot));
                     request_redraw();
                   }
                 },
                 [&](device::DeviceSession& device) {
                   if (auto picture = device.take_decoded_frame()) {
                     view.show_decoded(std::move(*picture));
                     request_redraw();
                   }
                 },
                 [](const auto&) {},
             },
             *session);
}

}  // namespace remote::app
