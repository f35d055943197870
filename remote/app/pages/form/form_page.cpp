#include "remote/app/pages/form/form_page.hpp"

#include <algorithm>

#include "platform/base/text.hpp"
#include "remote/app/pages/form/form_choices.hpp"
#include "remote/app/pages/form/form_problems.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::form {
namespace {

// The form's inputs show the model and the host placeholder follows the kind.
void refresh_inputs(RemoteApp& app) {
  app.text_inputs[kHostField].set_placeholder(app.form.kind == doc::ConnectionKind::Varn
                                                  ? "certified Varn endpoint id"
                                                  : "hostname or IP");
  for (std::size_t field = kNameField; field < kFieldCount; ++field) {
    app.text_inputs[field].set_text(*app.form.text_of(field));
  }
}

void open(RemoteApp& app, FormState form, bool editing) {
  // Blur first: leaving a field of the previous form must not mark the new one touched.
  app.blur();
  app.form = std::move(form);
  app.page = page::Form{editing};
  refresh_inputs(app);
  app.focus(kNameField);
}

}  // namespace

void open_new(RemoteApp& app) { open(app, FormState::for_new(), false); }

void open_existing(RemoteApp& app, const varn_base::Uuid& id) {
  if (const doc::ConnectionProfile* profile = app.find(id)) {
    open(app, FormState::for_profile(*profile), true);
  }
}

void set_kind(RemoteApp& app, doc::ConnectionKind kind) {
  app.form.kind = kind;
  if (kind == doc::ConnectionKind::Varn) {
    app.form.port.clear();
    app.form.auth = doc::AuthMethod::DeviceIdentity;
  } else if (const auto port = varn_base::text::trim(app.form.port); port.empty() || port == "0") {
    app.form.port = std::to_string(doc::default_port(kind));
  }
  const auto allowed = doc::allowed_auth(kind);
  if (std::ranges::find(allowed, app.form.auth) == allowed.end()) {
    app.form.auth = allowed.front();
  }
  refresh_inputs(app);
}

void set_auth(RemoteApp& app, doc::AuthMethod method) { app.form.auth = method; }

void pick_device(RemoteApp& app, std::size_t index) {
  if (index >= app.discovered_devices.size()) {
    return;
  }
  const DiscoveredDevice& device = app.discovered_devices[index];
  app.form.name = device.name;
  app.form.host = device.endpoint_id;
  app.form.port.clear();
  app.form.kind = doc::ConnectionKind::Varn;
  app.form.auth = doc::AuthMethod::DeviceIdentity;
  refresh_inputs(app);
  app.focus(kNameField);
}

void save(RemoteApp& app, varn_doc::Document& document) {
  if (!doc::validate_form(app.form.values()).empty()) {
    app.form.submitted = true;
    if (const auto field = field_to_fix(app.form)) {
      app.focus(*field);
    }
    return;
  }
  const varn_base::Uuid id = app.form.connection.value_or(varn_base::Uuid::generate_v4());
  doc::ConnectionProfile profile = doc::profile_from_form(app.form.values(), id);
  // The list shows the saved row at once; the document catches up through the action.
  if (doc::ConnectionProfile* existing = app.find(id)) {
    profile.favorite = existing->favorite;
    profile.presence = existing->presence;
    profile.last_used = existing->last_used;
    *existing = profile;
  } else {
    app.connections.push_back(profile);
  }
  app.dispatch_action(actions::UpsertConnection::from_profile(profile), document);
  app.selected_connection = id;
  app.blur();
  app.page = page::List{};
}

void focus_next_field(RemoteApp& app) {
  app.activate(target::Focus{next_field(app.form.kind, app.focused_field)});
}

}  // namespace remote::app::pages::form
