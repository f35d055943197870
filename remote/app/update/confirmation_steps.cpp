// Every activation that asks the user first opens its confirmation here, and confirming carries
// it out. Connect and delete clear the notice and blur; the host-key openers leave both alone and
// explain with a notice when there is nothing to confirm. Confirming closes the dialog first, then
// re-checks that the saved profile is still what the user reviewed.
#include <algorithm>
#include <utility>

#include "platform/base/overloaded.hpp"
#include "remote/app/host_keys/host_key_trust.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/update/steps.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app::steps {
namespace {

constexpr const char* kNoLongerExists = "That saved connection no longer exists.";

void open_confirmation(AppState& state, PendingConfirmation confirmation) {
  state.notice.reset();
  state.pending_confirmation = std::move(confirmation);
  blur(state);
}

void carry_out(AppState& state, const confirmation::Connect& connect, const doc::ConnectionProfile&,
               Effects& effects) {
  start_session(state, connect.connection, effects);
}

void carry_out(AppState& state, const confirmation::Delete& remove, const doc::ConnectionProfile&, Effects& effects) {
  const varn_base::Uuid id = remove.connection;
  // The list shows the removal at once; the document follows when the action is applied.
  std::erase_if(state.connections, [&](const doc::ConnectionProfile& row) { return row.id == id; });
  effects.request(effect::DispatchAction{actions::DeleteConnection{id}});
  if (state.selected_connection == id) {
    state.selected_connection = first_visible(state.connections, state.search_text);
  }
  // A form left open on the removed profile would store it again at the next Save.
  if (std::holds_alternative<page::Form>(state.page) && state.form.connection == id) {
    state.page = page::List{};
  }
}

void carry_out(AppState&, const confirmation::TrustHostKey& trust, const doc::ConnectionProfile& profile,
               Effects& effects) {
  effects.request(effect::ChangeHostKey{HostKeyChange::Trust, profile, trust.observed});
}

void carry_out(AppState&, const confirmation::ForgetHostKey&, const doc::ConnectionProfile& profile,
               Effects& effects) {
  effects.request(effect::ChangeHostKey{HostKeyChange::Forget, profile, std::nullopt});
}

}  // namespace

void request_connect(AppState& state, const varn_base::Uuid& id, Effects& effects) {
  const doc::ConnectionProfile* profile = state.find(id);
  if (profile == nullptr) {
    state.notice = kNoLongerExists;
    return;
  }
  // A profile that cannot connect goes straight to the page that says why.
  if (doc::readiness(*profile) != doc::Readiness::Ready) {
    start_session(state, id, effects);
    return;
  }
  open_confirmation(state, confirmation::Connect{id, target_signature(*profile)});
}

void request_delete(AppState& state, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = state.find(id);
  if (profile == nullptr) {
    state.notice = kNoLongerExists;
    return;
  }
  open_confirmation(state, confirmation::Delete{id, target_signature(*profile)});
}

void open_trust(AppState& state, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = state.find(id);
  if (profile == nullptr) {
    return;
  }
  auto observed = key_awaiting_trust(host_key_reported_for(state, id));
  if (!observed) {
    state.notice =
        "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed "
        "again.";
    return;
  }
  state.pending_confirmation = confirmation::TrustHostKey{id, target_signature(*profile), std::move(*observed)};
}

void open_forget(AppState& state, const varn_base::Uuid& id) {
  const doc::ConnectionProfile* profile = state.find(id);
  if (profile == nullptr) {
    return;
  }
  if (!key_changed(host_key_reported_for(state, id))) {
    state.notice =
        "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.";
    return;
  }
  state.pending_confirmation = confirmation::ForgetHostKey{id, target_signature(*profile)};
}

void confirm(AppState& state, Effects& effects) {
  const auto pending = std::exchange(state.pending_confirmation, std::nullopt);
  if (!pending) {
    return;
  }
  const doc::ConnectionProfile* current = state.find(connection_of(*pending));
  if (current == nullptr) {
    state.notice = "The saved connection was removed before confirmation.";
    return;
  }
  if (target_signature(*current) != signature_of(*pending)) {
    state.notice = "This connection changed while confirmation was open. Review the current profile, then try again.";
    return;
  }
  // A copy: deleting and starting sessions change the list the row lives in.
  const doc::ConnectionProfile profile = *current;
  std::visit([&](const auto& kind) { carry_out(state, kind, profile, effects); }, *pending);
}

void cancel_confirmation(AppState& state) {
  state.pending_confirmation.reset();
  state.notice = "Action cancelled. No connection or profile was changed.";
}

void host_key_changed(AppState& state, const target::HostKeyChanged& changed, Effects& effects) {
  if (changed.failure) {
    state.notice = dialog_text(changed.change, *changed.failure);
    return;
  }
  if (changed.change == HostKeyChange::Trust) {
    start_session(state, changed.connection, effects);
    return;
  }
  end_session(state, effects);
  state.notice = "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";
}

}  // namespace remote::app::steps
