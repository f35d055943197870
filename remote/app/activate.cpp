// The one routine every input path ends in: pointer, keys, semantic controls, the control
// socket and the runner's view operations.
#include "platform/base/overloaded.hpp"
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {
// Targets carry ids or small values, not profiles, so each handler works on the state as it is
// now. Connect asks for confirmation when the profile is ready, whereas StartSession goes straight
// to start_session. The document is handed only to the branches that may change it: the favourite
// toggle, Confirm and Save.
void RemoteApp::activate(const UiTarget& target, varn_doc::Document& document) {
  // Asked for before the dispatch, so no branch has to remember it, including those that only set
  // a field.
  request_redraw();
  std::visit(
      varn_base::Overloaded{
          [&](const target::ShowList&) {
            page = page::List{};
            blur();
          },
          [&](const target::NewConnection&) {
            pages::form::open_new(*this);
            // In a narrow window an open navigation is closed once the form is opened; a wide
            // window keeps it as it was.
            if (navigation.narrow && navigation.resolved_open()) {
              navigation.open = NavOpen::Closed;
            }
          },
          [&](const target::Edit& edit) { pages::form::open_existing(*this, edit.id); },
          [&](const target::StartSession& start) { start_session(start.id); },
          [&](const target::Connect& connect) { request_connect(connect.id); },
          [&](const target::Select& select) { selected_connection = select.id; },
          [&](const target::ToggleFavorite& toggle) {
            // A connection deleted since the control was drawn is not found, and the press then
            // does nothing.
            if (const doc::ConnectionProfile* profile = find(toggle.id)) {
              // The action states the wanted value, taken from the profile now: favorite false
              // sends SetFavorite{id, true}.
              dispatch_action(actions::SetFavorite{profile->id, !profile->favorite}, document);
            }
          },
          [&](const target::Delete& remove) { request_delete(remove.id); },
          [&](const target::TrustHostKey& trust) { pages::confirm::open_trust(*this, trust.id); },
          [&](const target::ForgetHostKey& forget) { pages::confirm::open_forget(*this, forget.id); },
          [&](const target::Focus& focus_target) { focus(focus_target.field); },
          [&](const target::CancelForm&) {
            blur();
            page = page::List{};
          },
          [&](const target::Disconnect&) { end_session(); },
          [&](const target::ToggleNavigation&) { navigation.toggle(); },
          [&](const target::Confirm&) { pages::confirm::confirm(*this, document); },
          [&](const target::CancelConfirmation&) { pages::confirm::cancel(*this); },
          [&](const target::SetKind& kind) { pages::form::set_kind(*this, kind.kind); },
          [&](const target::SetAuth& auth) { pages::form::set_auth(*this, auth.method); },
          [&](const target::Save&) { pages::form::save(*this, document); },
          [&](const target::PickDevice& pick) { pages::form::pick_device(*this, pick.index); },
          [&](const target::ToggleScale&) { pages::session::toggle_scale(*this); },
          [&](const target::ToggleFullscreen&) { pages::session::toggle_fullscreen(*this); },
      },
      target);
}

}  // namespace remote::app
