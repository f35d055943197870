/*
 * Applies one UiTarget by visiting the variant: plain field changes are made inline, while changes
 * with rules of their own go to a function in steps. Handlers that may need work done outside the
 * state are also passed `effects`. Once the handler has run, a shared check on row focus closes
 * the update. The visitor has no catch-all, so a new alternative in UiTarget does not compile
 * until it gets a handler here.
 */
#include "remote/app/update/update.hpp"

#include "platform/base/overloaded.hpp"
#include "remote/app/update/steps.hpp"

namespace remote::app {

// The lambdas capture by reference, so a handler writes straight into the caller's state and
// nothing is rolled back: if one throws, its earlier assignments stay and the row focus check at
// the end is skipped.
void update(AppState& state, const UiTarget& target, Effects& effects) {
  std::visit(
      varn_base::Overloaded{
          [&](const target::ShowList&) {
            // The page changes before blur runs, so blur no longer finds page::Form and does not
            // mark the field losing focus as touched. CancelForm uses the opposite order.
            state.page = page::List{};
            steps::blur(state);
          },
          [&](const target::NewConnection&) {
            // The navigation is closed only when the window is narrow and it is open; otherwise
            // `open` keeps its value.
            steps::open_new_form(state);
            if (state.navigation.narrow && state.navigation.resolved_open()) {
              state.navigation.open = NavOpen::Closed;
            }
          },
          [&](const target::Edit& edit) { steps::open_form_for(state, edit.id); },
          [&](const target::StartSession& start) { steps::start_session(state, start.id, effects); },
          [&](const target::Connect& connect) { steps::request_connect(state, connect.id, effects); },
          [&](const target::Select& select) { state.selected_connection = select.id; },
          [&](const target::ToggleFavorite& toggle) {
            // The list follows when the document does.
            if (const doc::ConnectionProfile* profile = state.find(toggle.id)) {
              // The request carries the wanted value, not a flip: with favorite false it asks for
              // true, and asks for true again if toggled while the profile in the state is
              // unchanged. An id without a profile requests nothing.
              effects.request(effect::DispatchAction{actions::SetFavorite{profile->id, !profile->favorite}});
            }
          },
          [&](const target::Delete& remove) { steps::request_delete(state, remove.id); },
          [&](const target::TrustHostKey& trust) { steps::open_trust(state, trust.id); },
          [&](const target::ForgetHostKey& forget) { steps::open_forget(state, forget.id); },
          [&](const target::Focus& focus) { steps::focus(state, focus.field); },
          [&](const target::CancelForm&) {
            // Blurring while the page is still the form lets blur mark a focused name, host or
            // port field as touched; after the assignment below, that branch would be skipped.
            steps::blur(state);
            state.page = page::List{};
          },
          [&](const target::Disconnect&) { steps::end_session(state, effects); },
          [&](const target::ToggleNavigation&) { state.navigation.toggle(); },
          [&](const target::FocusRowControl& focus) { steps::focus_row_control(state, focus); },
          [&](const target::DismissNotice&) { state.notice.reset(); },
          [&](const target::FocusPromptField& focus) { steps::focus_prompt_field(state, focus.field); },
          [&](const target::SubmitPrompt&) { steps::submit_prompt(state, effects); },
          [&](const target::CancelPrompt&) { steps::cancel_prompt(state, effects); },
          [&](const target::Confirm&) { steps::confirm(state, effects); },
          [&](const target::CancelConfirmation&) { steps::cancel_confirmation(state); },
          [&](const target::SetKind& kind) { steps::set_kind(state, kind.kind); },
          [&](const target::SetAuth& auth) { state.form.auth = auth.method; },
          [&](const target::Save&) { steps::save_form(state, effects); },
          [&](const target::PickDevice& pick) { steps::pick_device(state, pick.index); },
          [&](const target::ToggleScale&) {
            state.session_display.scale_to_fit = !state.session_display.scale_to_fit;
          },
          [&](const target::ToggleFullscreen&) {
            state.session_display.fullscreen = !state.session_display.fullscreen;
          },
          [&](const target::EditField& edit) {
            // The search text lives in the state, not in the form, so its field number is tested
            // first. For other fields text_of gives a pointer to the form's string, and null means
            // the edit is ignored.
            if (edit.field == kSearchField) {
              // Typing filters: the selection moves to the first row left visible, so Enter never
              // acts on a row the filter hid.
              steps::set_search(state, edit.text);
            } else if (std::string* model = state.form.text_of(edit.field)) {
              *model = edit.text;
            }
          },
          [&](const target::SetSearch& search) { steps::set_search(state, search.text); },
          [&](const target::ShowNotice& notice) { state.notice = notice.text; },
          [&](const target::Blur&) { steps::blur(state); },
          [&](const target::ClearSearch&) {
            // Cleared directly and not through set_search, so selected_connection stays where it
            // was.
            state.search_text.clear();
            steps::blur(state);
          },
          [&](const target::CloseNavigation&) { state.navigation.open = NavOpen::Closed; },
          [&](const target::Quit&) { state.quit_requested = true; },
          [&](const target::PresetNavigation& preset) { state.navigation.pending = preset.open; },
          [&](const target::WindowLaidOut& laid_out) { state.navigation.layout(laid_out.content); },
          [&](const target::ClockAdvanced& clock) { steps::advance_clock(state, clock); },
          [&](const target::TerminalResized& resized) { steps::resize_terminal(state, resized.size, effects); },
          [&](const target::ZoomTerminal& zoom) { steps::zoom_terminal(state, zoom.step); },
          [&](const target::DocumentLoaded& loaded) { steps::load_document(state, loaded.connections, effects); },
          [&](const target::SessionRead& read) { steps::read_session(state, read); },
          [&](const target::HostKeyChanged& changed) { steps::host_key_changed(state, changed, effects); },
      },
      target);
  // Row buttons take keyboard focus only on the list.
  if (state.row_focus && !std::holds_alternative<page::List>(state.page)) {
    // The test reads the page the handler left behind, so a handler that leaves the list need not
    // clear the focused row itself.
    state.row_focus.reset();
  }
}

}  // namespace remote::app
