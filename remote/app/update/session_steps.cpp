// Starting and ending sessions. Starting names a new session key, stops the sessions it
// replaces and asks for the profile's transport; a profile that cannot connect gets a session
// that says why. Ending stops every transport and returns to the list.
#include <algorithm>
#include <limits>

#include "remote/app/update/steps.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app::steps {
namespace {

constexpr std::uint64_t kLastKey = std::numeric_limits<std::uint64_t>::max();

// One session at a time for now: a new one replaces whatever runs.
void stop_all(AppState& state, Effects& effects) {
  for (const SessionEntry& entry : state.sessions.entries) {
    effects.request(effect::StopTransport{entry.key});
  }
  state.sessions.entries.clear();
  state.sessions.active.reset();
}

void show(AppState& state, SessionKey key, const varn_base::Uuid& id, unsigned attempt) {
  state.sessions.entries.push_back(SessionEntry{.key = key, .connection = id, .attempt = attempt});
  state.sessions.active = key;
  state.page = page::Session{id};
}

}  // namespace

void start_session(AppState& state, const varn_base::Uuid& id, Effects& effects) {
  doc::ConnectionProfile* profile = state.find(id);
  if (profile == nullptr) {
    return;
  }
  // Another go at the connection the page shows is the next attempt; anything else starts at 1.
  const SessionEntry* shown = state.sessions.active_entry();
  const unsigned attempt = shown != nullptr && shown->connection == id ? shown->attempt + 1 : 1;
  if (state.sessions.last_key.value == kLastKey) {
    stop_all(state, effects);
    effects.request(effect::ShowFailure{state.sessions.last_key,
                                        "remote session identity exhausted; restart the application"});
    show(state, state.sessions.last_key, id, attempt);
    return;
  }
  const SessionKey key{++state.sessions.last_key.value};
  state.session_display.fullscreen = false;
  stop_all(state, effects);
  if (const doc::Readiness readiness = doc::readiness(*profile); readiness != doc::Readiness::Ready) {
    effects.request(effect::ShowUnavailable{key, readiness, profile->kind});
  } else {
    profile->last_used = "just now";
    effects.request(effect::StartTransport{key, *profile, state.terminal_size});
  }
  show(state, key, id, attempt);
}

void end_session(AppState& state, Effects& effects) {
  stop_all(state, effects);
  // A caller following the ended session sees that it is gone even when no new one starts.
  if (state.sessions.last_key.value != kLastKey) {
    ++state.sessions.last_key.value;
  }
  state.session_display.fullscreen = false;
  state.page = page::List{};
}

void resize_terminal(AppState& state, ssh::PtySize size, Effects& effects) {
  if (size == state.terminal_size) {
    return;
  }
  state.terminal_size = size;
  if (state.sessions.active) {
    effects.request(effect::ResizeTerminal{*state.sessions.active, size});
  }
}

void zoom_terminal(AppState& state, int step) {
  double& size = state.session_display.terminal_text_size;
  size = step == 0 ? 14.0 : std::clamp(size + 2.0 * step, 8.0, 32.0);
}

void read_session(AppState& state, const target::SessionRead& read) {
  SessionEntry* entry = state.sessions.find(read.key);
  if (entry == nullptr) {
    return;
  }
  const auto failed = [](const std::optional<session::SessionStatus>& status) {
    return status && status->state == session::SessionStatus::State::Failed;
  };
  if (failed(read.status) && !failed(entry->status)) {
    entry->failed_at = read.at;
  }
  entry->status = read.status;
  entry->host_key = read.host_key;
  // A new question starts at its first field; the same one read again keeps the focus.
  if (!read.prompt || !entry->prompt || read.prompt->id != entry->prompt->id) {
    entry->prompt_focus = 0;
  }
  entry->prompt = read.prompt;
  mark_connected_online(state);
}

std::optional<ssh::HostKeyProblem> host_key_reported_for(const AppState& state, const varn_base::Uuid& id) {
  const SessionEntry* entry = state.sessions.active_entry();
  return entry != nullptr && entry->connection == id ? entry->host_key : std::nullopt;
}

}  // namespace remote::app::steps
