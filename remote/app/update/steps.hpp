#pragma once
// The steps `update` is made of, one file per concern: the list (list_steps.cpp), the form
// (form_steps.cpp), confirmations (confirmation_steps.cpp), sessions (session_steps.cpp) and the
// window (window_steps.cpp). Each writes only the state it is given.
#include <cstddef>
#include <string_view>

#include "remote/app/app_state.hpp"
#include "remote/app/ui_target.hpp"
#include "remote/app/update/effects.hpp"

namespace remote::app::steps {

// ---- window ----
void focus(AppState& state, std::size_t field);
// Leaves whatever has keyboard focus; a form field that loses it starts showing its problems.
void blur(AppState& state);
void advance_clock(AppState& state, const target::ClockAdvanced& clock);

// ---- list ----
void set_search(AppState& state, std::string_view text);
void focus_row_control(AppState& state, const target::FocusRowControl& focus);
void load_document(AppState& state, std::vector<doc::ConnectionProfile> loaded, Effects& effects);
// A machine with a connected session shows online (in memory only).
void mark_connected_online(AppState& state);

// ---- form ----
void open_new_form(AppState& state);
void open_form_for(AppState& state, const varn_base::Uuid& id);
void set_kind(AppState& state, doc::ConnectionKind kind);
void pick_device(AppState& state, std::size_t index);
void save_form(AppState& state, Effects& effects);

// ---- confirmations ----
void request_connect(AppState& state, const varn_base::Uuid& id, Effects& effects);
void request_delete(AppState& state, const varn_base::Uuid& id);
void open_trust(AppState& state, const varn_base::Uuid& id);
void open_forget(AppState& state, const varn_base::Uuid& id);
void confirm(AppState& state, Effects& effects);
void cancel_confirmation(AppState& state);
void host_key_changed(AppState& state, const target::HostKeyChanged& changed, Effects& effects);

// ---- sessions ----
void start_session(AppState& state, const varn_base::Uuid& id, Effects& effects);
void end_session(AppState& state, Effects& effects);
// The grid the window has room for; the active session's terminal is told when it changes.
void resize_terminal(AppState& state, ssh::PtySize size, Effects& effects);
// One size step up or down within 8-32, or back to 14; the grid follows the new cells.
void zoom_terminal(AppState& state, int step);
void read_session(AppState& state, const target::SessionRead& read);
// What the active session reports about the server key of `id`, when it is that profile's.
std::optional<ssh::HostKeyProblem> host_key_reported_for(const AppState& state, const varn_base::Uuid& id);

// ---- login questions (prompt_steps.cpp) ----
void focus_prompt_field(AppState& state, std::size_t field);
void submit_prompt(AppState& state, Effects& effects);
void cancel_prompt(AppState& state, Effects& effects);

}  // namespace remote::app::steps
