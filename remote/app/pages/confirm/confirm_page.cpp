// Confirming and cancelling. Confirming closes the dialog first, then re-checks that the saved
// profile (and, for host keys, the observed key) is still what the user reviewed; every refusal
// and every host-key result is reported through the notice.
#include "remote/app/pages/confirm/confirm_page.hpp"

#include <algorithm>
#include <utility>

#include "remote/app/list_model.hpp"
#include "remote/app/host_keys/host_key_trust.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::confirm {
namespace {

// The text to show after confirming, when there is one.
using Outcome = std::optional<std::string>;

Outcome carry_out(RemoteApp& app, varn_doc::Document& /*document*/, const confirmation::Connect& connect,
                  const doc::ConnectionProfile& /*profile*/) {
  app.start_session(connect.connection);
  return std::nullopt;
}

Outcome carry_out(RemoteApp& app, varn_doc::Document& document, const confirmation::Delete& remove,
                  const doc::ConnectionProfile& /*profile*/) {
  const varn_base::Uuid id = remove.connection;
  // The list shows the removal at once; the document follows when the action is applied.
  std::erase_if(app.connections, [&](const doc::ConnectionProfile& row) { return row.id == id; });
  app.dispatch_action(actions::DeleteConnection{id}, document);
  if (app.selected_connection == id) {
    app.selected_connection = first_visible(app.connections, app.search_text);
  }
  // A form left open on the removed profile would store it again at the next Save.
  if (std::holds_alternative<page::Form>(app.page) && app.form.connection == id) {
    app.page = page::List{};
  }
  return std::nullopt;
}

Outcome carry_out(RemoteApp& app, varn_doc::Document& /*document*/, const confirmation::TrustHostKey& trust,
                  const doc::ConnectionProfile& profile) {
  if (auto trusted = change_host_key(app, HostKeyChange::Trust, profile, &trust.observed); !trusted) {
    return dialog_text(HostKeyChange::Trust, trusted.error());
  }
  app.start_session(trust.connection);
  return std::nullopt;
}

Outcome carry_out(RemoteApp& app, varn_doc::Document& /*document*/, const confirmation::ForgetHostKey& /*forget*/,
                  const doc::ConnectionProfile& profile) {
  if (auto forgotten = change_host_key(app, HostKeyChange::Forget, profile, nullptr); !forgotten) {
    return dialog_text(HostKeyChange::Forget, forgotten.error());
  }
  app.end_session();
  return "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";
}

}  // namespace

void confirm(RemoteApp& app, varn_doc::Document& document) {
  const auto pending = std::exchange(app.pending_confirmation, std::nullopt);
  if (!pending) {
    return;
  }
  const doc::ConnectionProfile* current = app.find(connection_of(*pending));
  if (current == nullptr) {
    app.notice = "The saved connection was removed before confirmation.";
    return;
  }
  if (target_signature(*current) != signature_of(*pending)) {
    app.notice = "This connection changed while confirmation was open. Review the current profile, then try again.";
    return;
  }
  // A copy: deleting and starting sessions change the list the row lives in.
  const doc::ConnectionProfile profile = *current;
  auto outcome = std::visit([&](const auto& kind) { return carry_out(app, document, kind, profile); }, *pending);
  if (outcome) {
    app.notice = std::move(*outcome);
  }
}

void cancel(RemoteApp& app) {
  app.pending_confirmation.reset();
  app.notice = "Action cancelled. No connection or profile was changed.";
}

}  // namespace remote::app::pages::confirm
