// Every activation that asks the user first opens its confirmation here: connect and delete clear
// the notice and blur; the host-key openers leave both alone and explain with a notice when there
// is nothing to confirm. Confirming is the dialog's (pages/confirm/confirm_page.cpp).
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/confirm/host_key_observation.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app {

void RemoteApp::open_confirmation(const PendingConfirmation& confirmation) {
  notice.reset();
  pending_confirmation = confirmation;
  blur();
}

void RemoteApp::request_connect(const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = find(id);
  if (profile == nullptr) {
    notice = "That saved connection no longer exists.";
    return;
  }
  if (doc::readiness(*profile) != doc::Readiness::Ready) {
    start_session(id);
    return;
  }
  open_confirmation(confirmation::Connect{id, target_signature(*profile)});
}

void RemoteApp::request_delete(const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = find(id);
  if (profile == nullptr) {
    notice = "That saved connection no longer exists.";
    return;
  }
  open_confirmation(confirmation::Delete{id, target_signature(*profile)});
}

namespace pages::confirm {

void open_trust(RemoteApp& app, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = app.find(id);
  if (profile == nullptr) {
    return;
  }
  auto observed = key_awaiting_trust(app, id);
  if (!observed) {
    app.notice =
        "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed "
        "again.";
    return;
  }
  app.pending_confirmation = confirmation::TrustHostKey{id, target_signature(*profile), std::move(*observed)};
}

void open_forget(RemoteApp& app, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = app.find(id);
  if (profile == nullptr) {
    return;
  }
  if (!key_changed(app, id)) {
    app.notice =
        "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.";
    return;
  }
  app.pending_confirmation = confirmation::ForgetHostKey{id, target_signature(*profile)};
}

}  // namespace pages::confirm
}  // namespace remote::app
