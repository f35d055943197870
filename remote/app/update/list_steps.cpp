// The search, and the list following the shared document. At the first synchronisation a
// document that holds connections wins over the list the app started with, and an empty one is
// seeded from it; after that any difference replaces the list wholesale.
#include "remote/app/list_model.hpp"
#include "remote/app/update/steps.hpp"

namespace remote::app::steps {
namespace {

void repair_selection(AppState& state) {
  state.selected_connection = repaired_selection(state.connections, state.search_text, state.selected_connection);
  if (state.row_focus && state.find(state.row_focus->connection) == nullptr) {
    state.row_focus.reset();
  }
}

}  // namespace

void set_search(AppState& state, std::string_view text) {
  state.search_text = std::string(text);
  state.selected_connection = first_visible(state.connections, state.search_text);
}

void focus_row_control(AppState& state, const target::FocusRowControl& focus) {
  if (state.find(focus.id) == nullptr || !std::holds_alternative<page::List>(state.page)) {
    return;
  }
  blur(state);
  state.row_focus = RowFocus{focus.id, focus.control};
  state.selected_connection = focus.id;
}

void mark_connected_online(AppState& state) {
  for (const SessionEntry& entry : state.sessions.entries) {
    if (entry.status && entry.status->state == session::SessionStatus::State::Connected) {
      if (doc::ConnectionProfile* profile = state.find(entry.connection)) {
        profile->presence = doc::Presence::Online;
      }
    }
  }
}

void load_document(AppState& state, std::vector<doc::ConnectionProfile> loaded, Effects& effects) {
  if (!state.document_adopted) {
    state.document_adopted = true;
    if (loaded.empty()) {
      effects.request(effect::SeedDocument{state.connections});
      return;
    }
    state.connections = std::move(loaded);
    repair_selection(state);
    mark_connected_online(state);
    return;
  }
  if (loaded == state.connections) {
    return;
  }
  state.connections = std::move(loaded);
  repair_selection(state);
  mark_connected_online(state);
  // A session whose profile is gone closes with it.
  if (const auto shown = state.sessions.active_connection(); shown && state.find(*shown) == nullptr) {
    end_session(state, effects);
  }
}

}  // namespace remote::app::steps
