// The form's accessibility subtree. Bounds are the hit regions of the last painted frame, so
// what assistive tools see is where a press lands.
#include <string>
#include <variant>

#include "remote/app/pages/form/form_choices.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/form/form_problems.hpp"
#include "remote/app/pages/form/form_texts.hpp"
#include "remote/app/control_ids.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::form {
namespace {

using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;

// A group of radio buttons, one per choice, each with the bounds of its painted segment.
template <typename Choice, typename Target>
AccessNode radio_group(Seen app, std::string key, std::string name, std::span<const Choice> choices,
                       Choice current, auto label_of) {
  // One toggle node per choice, in the order given. The targets are built just as draw_segments
  // builds them when painting, which is what ties a node to its painted segment.
  AccessNode group = AccessNode::keyed(Role::Group, std::move(key), std::move(name));
  for (const Choice choice : choices) {
    AccessNode radio = control_node(app.frame, Target{choice}, Role::ToggleButton, std::string(label_of(choice)));
    // When `current` is not among the choices no radio is checked; a legacy RDP form does this, as
    // kOfferedKinds has no RDP entry.
    radio.states.checked = choice == current;
    group.with_child(std::move(radio));
  }
  return group;
}

AccessNode protocol_group(Seen app) {
  return radio_group<doc::ConnectionKind, target::SetKind>(app, "remote.form.protocol", "Protocol",
                                                           std::span(kOfferedKinds), app.state.form.kind, doc::kind_long_label);
}

// Follows the kind: auth_segments decides which methods are listed, so the group changes together
// with the painted track.
AccessNode authentication_group(Seen app) {
  return radio_group<doc::AuthMethod, target::SetAuth>(app, "remote.form.authentication", "Authentication",
                                                       auth_segments(app.state.form.kind), app.state.form.auth, doc::auth_text);
}

// Items are addressed by their index in the device list, the same index draw_devices registers, so
// both must walk the list in one order.
AccessNode device_list(Seen app) {
  AccessNode list = AccessNode::keyed(Role::List, "remote.form.devices", "Discovered Varn devices");
  for (std::size_t i = 0; i < app.state.devices.size(); ++i) {
    const DiscoveredDevice& device = app.state.devices[i];
    AccessNode item = control_node(app.frame, target::PickDevice{i}, Role::ListItem, device.name);
    item.with_description(device.online ? "Online" : "Offline").with_value(device.endpoint_id);
    // A device counts as selected when its endpoint id equals the host text. Typing that id into
    // the host field therefore selects the row just as well as picking it.
    item.states.selected = device.endpoint_id == app.state.form.host;
    list.with_child(std::move(item));
  }
  return list;
}

// `field` must be a number the form has text for, since the result of text_of is dereferenced
// unchecked. The caller passes only entries of fields_of.
AccessNode text_field(Seen app, std::size_t field) {
  AccessNode node =
      control_node(app.frame, target::Focus{field}, Role::TextField, std::string(field_name(app.state.form, field)));
  node.with_value(*app.state.form.text_of(field));
  node.states.focused = app.state.focused_field == field;
  return node;
}

// Cancel, Save and then Delete, which appears under the same two conditions as the painted button.
AccessNode form_actions(Seen app, bool editing) {
  AccessNode toolbar = AccessNode::keyed(Role::Toolbar, "remote.form.actions", "Form actions");
  toolbar.with_child(control_node(app.frame, target::CancelForm{}, Role::Button, std::string(kCancelLabel)));
  toolbar.with_child(control_node(app.frame, target::Save{}, Role::Button, std::string(kSaveLabel)));
  // The Delete target carries the connection's id, so the editing flag alone is not enough: the
  // optional must hold a value before it is dereferenced.
  if (editing && app.state.form.connection) {
    toolbar.with_child(control_node(app.frame, target::Delete{*app.state.form.connection}, Role::Button,
                                    std::string(kDeleteLabel)));
  }
  return toolbar;
}

}  // namespace

// Builds the subtree from top to bottom in the order of the painted sections, choosing the parts
// by kind just as the layout does. On a page other than the form it returns the bare group without
// children.
varn_ui::a11y::AccessNode accessibility(Seen app) {
  AccessNode page = AccessNode::keyed(Role::Group, "remote.form", "Connection form");
  const auto* form_page = std::get_if<page::Form>(&app.state.page);
  if (form_page == nullptr) {
    return page;
  }
  const doc::ConnectionKind kind = app.state.form.kind;
  page.with_child(AccessNode::keyed(Role::Heading, "remote.form.heading", std::string(title_of(form_page->editing))));
  page.with_child(protocol_group(app));
  if (kind == doc::ConnectionKind::Rdp) {
    page.with_child(AccessNode::keyed(Role::StaticText, "remote.form.legacy-rdp",
                                      "Legacy RDP profile. RDP has no client backend in this build; select SSH, "
                                      "VNC, or Varn to migrate this profile."));
  }
  // The note takes the place of the authentication group, which is left out for this kind further
  // down.
  if (kind == doc::ConnectionKind::Varn) {
    page.with_child(device_list(app));
    page.with_child(AccessNode::keyed(Role::StaticText, "remote.form.varn-authentication",
                                      "Authentication: Varn device identity. No password is stored or requested."));
  }
  // The same list drives draw_inputs and the Tab order, so a field added to a kind in fields_of
  // shows up here without a change.
  for (const std::size_t field : fields_of(kind)) {
    page.with_child(text_field(app, field));
  }
  if (kind != doc::ConnectionKind::Varn) {
    page.with_child(authentication_group(app));
  }
  // The problems that draw_problem_line paints, joined with full stops here so that they read as
  // separate sentences.
  if (const auto problems = shown_problems(app.state.form); !problems.empty()) {
    page.with_child(AccessNode::keyed(Role::StaticText, "remote.form.problems", joined(problems, ". ")));
  }
  page.with_child(form_actions(app, form_page->editing));
  return page;
}

}  // namespace remote::app::pages::form
