// Opening the form, its choices, picking a discovered device, and saving.
#include <algorithm>

#include "platform/base/text.hpp"
#include "remote/app/pages/form/form_problems.hpp"
#include "remote/app/update/steps.hpp"

namespace remote::app::steps {
namespace {

void open(AppState& state, FormState form, bool editing) {
  // Blur first: leaving a field of the previous form must not mark the new one touched.
  blur(state);
  state.form = std::move(form);
  state.page = page::Form{editing};
  focus(state, kNameField);
}

}  // namespace

void open_new_form(AppState& state) { open(state, FormState::for_new(), false); }

// An id no longer in the list does nothing, so the current page and form stay as they are.
void open_form_for(AppState& state, const varn_base::Uuid& id) {
  if (const doc::ConnectionProfile* profile = state.find(id)) {
    open(state, FormState::for_profile(*profile), true);
  }
}

// Varn has no port and always takes the device identity. For the other kinds a typed port survives
// the switch, so "2222" stays, while a blank one or "0" becomes the new kind's default.
void set_kind(AppState& state, doc::ConnectionKind kind) {
  FormState& form = state.form;
  form.kind = kind;
  if (kind == doc::ConnectionKind::Varn) {
    form.port.clear();
    form.auth = doc::AuthMethod::DeviceIdentity;
  } else if (const auto port = varn_base::text::trim(form.port); port.empty() || port == "0") {
    form.port = std::to_string(doc::default_port(kind));
  }
  // The chosen method is kept if the new kind allows it; otherwise the first allowed one replaces
  // it, which needs a list that is never empty.
  const auto allowed = doc::allowed_auth(kind);
  if (std::ranges::find(allowed, form.auth) == allowed.end()) {
    form.auth = allowed.front();
  }
}

void pick_device(AppState& state, std::size_t index) {
  if (index >= state.devices.size()) {
    return;
  }
  const DiscoveredDevice& device = state.devices[index];
  // Only these five fields are overwritten; the form's connection id stays, so picking a device
  // while editing still saves to the same profile.
  state.form.name = device.name;
  state.form.host = device.endpoint_id;
  state.form.port.clear();
  state.form.kind = doc::ConnectionKind::Varn;
  state.form.auth = doc::AuthMethod::DeviceIdentity;
  focus(state, kNameField);
}

void save_form(AppState& state, Effects& effects) {
  if (!doc::validate_form(state.form.values()).empty()) {
    state.form.submitted = true;
    if (const auto field = pages::form::field_to_fix(state.form)) {
      focus(state, *field);
    }
    return;
  }
  // An edited profile keeps its id, so the save replaces its row; a new one gets a random id.
  const varn_base::Uuid id = state.form.connection.value_or(varn_base::Uuid::generate_v4());
  doc::ConnectionProfile profile = doc::profile_from_form(state.form.values(), id);
  // The list shows the saved row at once; the document catches up through the action.
  if (doc::ConnectionProfile* existing = state.find(id)) {
    // These come from the existing row because the profile was built from the form's values and
    // the id alone.
    profile.favorite = existing->favorite;
    profile.presence = existing->presence;
    profile.last_used = existing->last_used;
    *existing = profile;
  } else {
    state.connections.push_back(profile);
  }
  effects.request(effect::DispatchAction{actions::UpsertConnection::from_profile(profile)});
  state.selected_connection = id;
  blur(state);
  state.page = page::List{};
}

}  // namespace remote::app::steps
