// Opening the confirmations: connect and delete clear the notice and blur; the host-key openers
// leave both alone and explain with a notice when there is nothing to confirm.
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {

void RemoteApp::open_confirmation(const PendingConfirmation& confirmation) {
  notice.reset();
  // Replaces a confirmation that is already pending, so at most one is open at a time.
  pending_confirmation = confirmation;
  blur();
}

void RemoteApp::request_delete(const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = find(id);
  if (profile == nullptr) {
    notice = "That saved connection no longer exists.";
    return;
  }
  // The signature describes the profile as it is now. confirm() computes it again from the current
  // row and refuses the delete when the two differ, so an edit made while the dialog is open is
  // never deleted unseen.
  open_confirmation(confirmation::Delete{id, target_signature(*profile)});
}

namespace pages::confirm {

void open_trust(RemoteApp& app, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = app.find(id);
  if (profile == nullptr) {
    return;
  }
  // A key problem counts only when the running session belongs to this id. For another connection
  // the result is nullopt, which leads to the notice below.
  const auto problem = app.session_connection == id ? host_key_problem_of(app.session) : std::nullopt;
  const auto* waiting = problem ? std::get_if<ssh::HostKeyProblem::NeedsTrust>(&problem->kind) : nullptr;
  if (waiting == nullptr) {
    app.notice =
        "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed "
        "again.";
    return;
  }
  app.pending_confirmation = confirmation::TrustHostKey{id, target_signature(*profile), waiting->observed};
}

void open_forget(RemoteApp& app, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = app.find(id);
  if (profile == nullptr) {
    return;
  }
  const auto problem = app.session_connection == id ? host_key_problem_of(app.session) : std::nullopt;
  // A key that merely waits for trust is refused here, just as open_trust refuses a changed one,
  // so replacing a changed key takes two separate confirmations.
  if (!problem || !std::holds_alternative<ssh::HostKeyProblem::Changed>(problem->kind)) {
    app.notice =
        "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.";
    return;
  }
  app.pending_confirmation = confirmation::ForgetHostKey{id, target_signature(*profile)};
}

}  // namespace pages::confirm
}  // namespace remote::app
