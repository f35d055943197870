// Opening forms, switching kinds and methods, picking devices, Tab order, which problems show
// when, and the form's semantic control ids.
#include <gtest/gtest.h>

#include <functional>

#include "tests/remote/app/pages/form/form_fixture.hpp"

namespace remote::app {
namespace {

using doc::AuthMethod;
using doc::ConnectionKind;
using testing::FormFixture;
using testing::profile;

// One switch: the form holds `from`, `port` and `auth`, SetKind{to} runs, and the port and
// authentication must come out as the expected pair.
struct KindSwitch {
  std::string_view name;
  ConnectionKind from;
  std::string port;
  AuthMethod auth;
  ConnectionKind to;
  std::string expected_port;
  AuthMethod expected_auth;
};

// A port that is neither blank nor "0" survives a switch between SSH, VNC and RDP, even when it is
// the old kind's default: 22 stays 22 on VNC. A blank or zero port takes the new kind's default.
// Varn empties the port and sets device identity, and leaving it falls back to password. A public
// key survives only on SSH.
TEST(FormKind, SwitchingKindAdjustsPortAndAuthentication) {
  const KindSwitch cases[] = {
      {"ssh port 22 to vnc keeps 22", ConnectionKind::Ssh, "22", AuthMethod::Password, ConnectionKind::Vnc, "22",
       AuthMethod::Password},
      {"cleared port to vnc is 5900", ConnectionKind::Ssh, "", AuthMethod::Password, ConnectionKind::Vnc, "5900",
       AuthMethod::Password},
      {"port 0 to ssh is 22", ConnectionKind::Vnc, "0", AuthMethod::Password, ConnectionKind::Ssh, "22",
       AuthMethod::Password},
      {"blank port to rdp is 3389", ConnectionKind::Ssh, "  ", AuthMethod::Password, ConnectionKind::Rdp, "3389",
       AuthMethod::Password},
      {"to varn empties the port", ConnectionKind::Ssh, "2222", AuthMethod::PublicKey, ConnectionKind::Varn, "",
       AuthMethod::DeviceIdentity},
      {"varn back to ssh", ConnectionKind::Varn, "", AuthMethod::DeviceIdentity, ConnectionKind::Ssh, "22",
       AuthMethod::Password},
      {"vnc password to ssh keeps password", ConnectionKind::Vnc, "5901", AuthMethod::Password, ConnectionKind::Ssh,
       "5901", AuthMethod::Password},
      {"ssh public key to vnc becomes password", ConnectionKind::Ssh, "22", AuthMethod::PublicKey,
       ConnectionKind::Vnc, "22", AuthMethod::Password},
      {"ssh public key stays on ssh", ConnectionKind::Ssh, "22", AuthMethod::PublicKey, ConnectionKind::Ssh, "22",
       AuthMethod::PublicKey},
  };
  for (const KindSwitch& c : cases) {
    SCOPED_TRACE(c.name);
    FormFixture fixture;
    fixture.activate(target::NewConnection{});
    // The starting values are written straight into the model, because reaching them through
    // SetKind would already adjust the port and authentication under test. The port input still
    // holds the text of the new form at this point, so the check on it below shows that the switch
    // copies the model back into the input.
    fixture.app->arrange().form.kind = c.from;
    fixture.app->arrange().form.port = c.port;
    fixture.app->arrange().form.auth = c.auth;
    fixture.activate(target::SetKind{c.to});
    EXPECT_EQ(fixture.app->state().form.kind, c.to);
    EXPECT_EQ(fixture.app->state().form.port, c.expected_port);
    EXPECT_EQ(fixture.app->state().form.auth, c.expected_auth);
    // The unfocused port input shows the model again.
    EXPECT_EQ(fixture.app->frame().text_inputs[kPortField].text(), c.expected_port);
    // No paint is called before this read, so the placeholder must be in place by the time
    // activate returns.
    EXPECT_EQ(fixture.app->frame().text_inputs[kHostField].placeholder(),
              c.to == ConnectionKind::Varn ? "certified Varn endpoint id" : "hostname or IP");
  }
}

// The form is dirtied first with a typed name, the Varn kind and a Save, so that each of these
// would show up if the second NewConnection left it behind.
TEST(FormOpen, NewConnectionResetsEverythingAndFocusesTheName) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  fixture.type(kNameField, "left over");
  fixture.activate(target::SetKind{ConnectionKind::Varn});
  fixture.activate(target::Save{});
  // An assertion rather than an expectation: if Save had not set the flag, finding it cleared
  // later would prove nothing.
  ASSERT_TRUE(fixture.app->state().form.submitted);

  fixture.activate(target::NewConnection{});
  const FormState& form = fixture.app->state().form;
  // The flag in page::Form is false for a new connection and true for an edited one.
  EXPECT_EQ(fixture.app->state().page, Page(page::Form{false}));
  EXPECT_EQ(form.name, "");
  EXPECT_EQ(form.port, "22");
  EXPECT_EQ(form.kind, ConnectionKind::Ssh);
  EXPECT_EQ(form.auth, AuthMethod::Password);
  EXPECT_FALSE(form.connection);
  // A surviving flag would make the empty form complain at once, since these flags decide which
  // problems are shown.
  EXPECT_FALSE(form.submitted || form.name_touched || form.host_touched || form.port_touched);
  EXPECT_EQ(fixture.app->state().focused_field, kNameField);
  EXPECT_TRUE(fixture.app->frame().text_inputs[kNameField].focused());
  // The model and the input widget hold separate copies of the text, so the reset has to reach
  // both.
  EXPECT_EQ(fixture.app->frame().text_inputs[kNameField].text(), "");
  // The Varn kind had put its own placeholder here, so this also shows that the reset restores the
  // ordinary one.
  EXPECT_EQ(fixture.app->frame().text_inputs[kHostField].placeholder(), "hostname or IP");
}

TEST(FormOpen, EditFillsTheFormFromTheProfileAndUnknownIdsDoNothing) {
  // Port 3390 differs from the RDP default of 3389, so a form that filled in the default instead
  // of the stored port would fail.
  auto rdp = profile("Legacy desk", ConnectionKind::Rdp, "desk.example", 3390);
  rdp.user = "ada";
  rdp.group = "office";
  FormFixture fixture({rdp});
  fixture.activate(target::Edit{rdp.id});
  const FormState& form = fixture.app->state().form;
  EXPECT_EQ(fixture.app->state().page, Page(page::Form{true}));
  // The form remembers which profile it edits; on a new form this stays empty.
  EXPECT_EQ(form.connection, rdp.id);
  EXPECT_EQ(form.name, "Legacy desk");
  EXPECT_EQ(form.host, "desk.example");
  EXPECT_EQ(form.port, "3390");
  EXPECT_EQ(form.user, "ada");
  EXPECT_EQ(form.group, "office");
  EXPECT_EQ(form.kind, ConnectionKind::Rdp);
  EXPECT_EQ(fixture.app->frame().text_inputs[kHostField].text(), "desk.example");
  EXPECT_EQ(fixture.app->state().focused_field, kNameField);

  // Cancelling first brings the list page back, so that an Edit which wrongly opened the form
  // would be visible. The freshly generated id matches no stored profile.
  fixture.activate(target::CancelForm{});
  fixture.activate(target::Edit{varn_base::Uuid::generate_v4()});
  EXPECT_EQ(fixture.app->state().page, Page(page::List{}));
}

TEST(FormDevices, PickingADeviceFillsTheDeviceFormAndKeepsTheFlags) {
  const std::vector<DiscoveredDevice> devices{{"Studio", "endpoint-one", true}, {"Garage", "endpoint-two", false}};
  FormFixture fixture({}, devices);
  fixture.activate(target::NewConnection{});
  // Moving the focus from the port to the host counts as leaving the port, which is what sets
  // port_touched.
  fixture.activate(target::Focus{kPortField});
  fixture.activate(target::Focus{kHostField});
  ASSERT_TRUE(fixture.app->state().form.port_touched);

  // The target carries an index into the device list, so 1 means the second device, "Garage".
  fixture.activate(target::PickDevice{1});
  const FormState& form = fixture.app->state().form;
  EXPECT_EQ(form.name, "Garage");
  EXPECT_EQ(form.host, "endpoint-two");
  EXPECT_EQ(form.port, "");
  EXPECT_EQ(form.kind, ConnectionKind::Varn);
  EXPECT_EQ(form.auth, AuthMethod::DeviceIdentity);
  // The focus was on the host before the pick and moves to the name.
  EXPECT_EQ(fixture.app->state().focused_field, kNameField);
  EXPECT_EQ(fixture.app->frame().text_inputs[kNameField].text(), "Garage");
  // Unlike NewConnection, a pick refills the current form without restarting it, so flags set
  // earlier stay set, even for the port that a Varn form does not show.
  EXPECT_TRUE(form.port_touched);

  // With two devices, index 2 is one past the end and must change nothing.
  fixture.activate(target::PickDevice{2});
  EXPECT_EQ(form.name, "Garage");
}

TEST(FormTab, TabFollowsTheKindsOrderAndWraps) {
  struct Case {
    ConnectionKind kind;
    std::vector<std::size_t> order;
  };
  // Each order starts and ends with the name, so the last step proves the wrap. VNC skips the
  // user, and Varn goes from the host straight back to the name.
  const Case cases[] = {
      {ConnectionKind::Ssh, {kNameField, kHostField, kPortField, kUserField, kGroupField, kNameField}},
      {ConnectionKind::Rdp, {kNameField, kHostField, kPortField, kUserField, kGroupField, kNameField}},
      {ConnectionKind::Vnc, {kNameField, kHostField, kPortField, kGroupField, kNameField}},
      {ConnectionKind::Varn, {kNameField, kHostField, kNameField}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(doc::kind_short_label(c.kind));
    FormFixture fixture;
    fixture.activate(target::NewConnection{});
    fixture.activate(target::SetKind{c.kind});
    // NewConnection leaves the focus on the name, so without the blur the first Tab would land on
    // the host. With no focus, Tab starts at the name.
    fixture.app->activate(target::Blur{});
    std::vector<std::size_t> visited;
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      pages::form::focus_next_field(fixture.app->view());
      // 99 marks a step that left no field focused, which then fails the comparison with the
      // expected order.
      visited.push_back(fixture.app->state().focused_field.value_or(99));
    }
    EXPECT_EQ(visited, c.order);
  }
}

// The focus is on the user field when the form becomes VNC, whose order has no such field. Tab
// then starts over at the name instead of going on to the group, which follows the user on SSH.
TEST(FormTab, TabFromAFieldTheKindDoesNotShowGoesToTheName) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  fixture.activate(target::Focus{kUserField});
  fixture.activate(target::SetKind{ConnectionKind::Vnc});
  pages::form::focus_next_field(fixture.app->view());
  EXPECT_EQ(fixture.app->state().focused_field, kNameField);
}

// The steps run on a fresh SSH form with the name focused. `shown` is the complete list in display
// order, so an extra or misplaced message fails as well.
struct ShownCase {
  std::string_view name;
  std::function<void(FormFixture&)> steps;
  std::vector<std::string> shown;
};

TEST(FormProblems, AMessageShowsOnlyAfterItsFieldWasLeftOrSaveWasPressed) {
  const ShownCase cases[] = {
      {"nothing before any field is left", [](FormFixture&) {}, {}},
      {"typing in the name and leaving it empty",
       [](FormFixture& f) {
         f.type(kNameField, "x");
         f.type(kNameField, "");
         // Tab moves from the name to the host. The host is empty too, but it has only just gained
         // the focus, so its message stays hidden.
         pages::form::focus_next_field(f.app->view());
       },
       {"Name is required"}},
      {"a bad port is silent while the port has focus",
       [](FormFixture& f) {
         f.type(kNameField, "n");
         f.type(kHostField, "h");
         // Typing into another field first moves the focus there, so the name and host have been
         // left by now but are valid. Only the port is wrong, and it still has the focus.
         f.type(kPortField, "0");
       },
       {}},
      {"a bad port shows once the port is left",
       [](FormFixture& f) {
         f.type(kNameField, "n");
         f.type(kHostField, "h");
         // 70000 lies above the upper limit of 65535, while the "0" of the previous case lies
         // below the lower limit of 1.
         f.type(kPortField, "70000");
         pages::form::focus_next_field(f.app->view());
       },
       {"Port must be 1\u201365535"}},
      {"a Varn host that is no endpoint id, once left",
       [](FormFixture& f) {
         f.activate(target::SetKind{ConnectionKind::Varn});
         f.type(kNameField, "n");
         // The text is not empty, so the complaint is about its form and not that a host is
         // required.
         f.type(kHostField, "abc");
         f.activate(target::Focus{kNameField});
       },
       {"Varn device node must be an exact certified endpoint id."}},
      {"an authentication mismatch waits for Save",
       [](FormFixture& f) {
         f.activate(target::SetKind{ConnectionKind::Vnc});
         // Activating the target directly puts a public key on a VNC form, a pair that the
         // semantic control refuses. This is how the mismatch gets into the model.
         f.activate(target::SetAuth{AuthMethod::PublicKey});
         // Typing empty text still moves the focus: this line leaves the name, the next leaves the
         // host, and the Tab leaves the port. All three fields report, yet the authentication
         // message stays back because it belongs to no field that can be left.
         f.type(kHostField, "");
         f.type(kPortField, "");
         pages::form::focus_next_field(f.app->view());
       },
       {"Name is required", "Host is required", "Port must be 1\u201365535"}},
      {"after Save everything shows",
       [](FormFixture& f) {
         f.activate(target::SetKind{ConnectionKind::Vnc});
         f.activate(target::SetAuth{AuthMethod::PublicKey});
         // No field was left before this Save, which alone brings the messages out. The port is
         // still a valid 22, so it adds none.
         f.activate(target::Save{});
       },
       {"Name is required", "Host is required", "VNC profiles support password authentication only."}},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormFixture fixture;
    fixture.activate(target::NewConnection{});
    c.steps(fixture);
    EXPECT_EQ(pages::form::shown_problems(fixture.app->state().form), c.shown);
  }
}

// `handled` has three answers: true when the control acted, false when the form knows the id but
// refuses it, and empty when the id is not one of the form's. `effect` checks the state
// afterwards, for refused ids too.
struct ControlCase {
  std::string_view id;
  ConnectionKind kind_before;
  std::optional<bool> handled;
  std::function<bool(const RemoteApp&)> effect;
};

TEST(FormControls, SemanticIdsResolveToTheFormsTargets) {
  const std::vector<DiscoveredDevice> devices{{"Studio", "endpoint-one", true}};
  // Labels are matched exactly: "vnc" is not "VNC", and an unknown kind falls back to SSH while
  // still counting as handled. An unknown authentication falls back to password in the same way,
  // but a known one that the kind does not support is refused. Device indexes must be plain digits
  // within the list, so "+0" and an empty index fail. Delete is refused because a new form has no
  // stored profile.
  const ControlCase cases[] = {
      {"remote.kind:VNC", ConnectionKind::Ssh, true, [](auto& a) { return a.state().form.kind == ConnectionKind::Vnc; }},
      {"remote.kind:RDP", ConnectionKind::Ssh, true, [](auto& a) { return a.state().form.kind == ConnectionKind::Rdp; }},
      {"remote.kind:Varn", ConnectionKind::Ssh, true,
       [](auto& a) { return a.state().form.kind == ConnectionKind::Varn && a.state().form.auth == AuthMethod::DeviceIdentity; }},
      {"remote.kind:vnc", ConnectionKind::Vnc, true, [](auto& a) { return a.state().form.kind == ConnectionKind::Ssh; }},
      {"remote.auth:public-key", ConnectionKind::Ssh, true,
       [](auto& a) { return a.state().form.auth == AuthMethod::PublicKey; }},
      {"remote.auth:public-key", ConnectionKind::Vnc, false,
       [](auto& a) { return a.state().form.auth == AuthMethod::Password; }},
      {"remote.auth:device-identity", ConnectionKind::Ssh, false,
       [](auto& a) { return a.state().form.auth == AuthMethod::Password; }},
      {"remote.auth:anything", ConnectionKind::Vnc, true, [](auto& a) { return a.state().form.auth == AuthMethod::Password; }},
      {"remote.device:0", ConnectionKind::Ssh, true,
       [](auto& a) { return a.state().form.host == "endpoint-one" && a.state().form.kind == ConnectionKind::Varn; }},
      {"remote.device:1", ConnectionKind::Ssh, false, [](auto& a) { return a.state().form.host.empty(); }},
      {"remote.device:+0", ConnectionKind::Ssh, false, [](auto& a) { return a.state().form.host.empty(); }},
      {"remote.device:", ConnectionKind::Ssh, false, [](auto& a) { return a.state().form.host.empty(); }},
      {"remote.form.save", ConnectionKind::Ssh, true, [](auto& a) { return a.state().form.submitted; }},
      {"remote.form.cancel", ConnectionKind::Ssh, true,
       [](auto& a) { return std::holds_alternative<page::List>(a.state().page); }},
      {"remote.form.delete", ConnectionKind::Ssh, false,
       [](auto& a) { return std::holds_alternative<page::Form>(a.state().page); }},
      {"remote.nav.list", ConnectionKind::Ssh, std::nullopt,
       [](auto& a) { return std::holds_alternative<page::Form>(a.state().page); }},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.id);
    FormFixture fixture({}, devices);
    fixture.activate(target::NewConnection{});
    fixture.activate(target::SetKind{c.kind_before});
    EXPECT_EQ(pages::form::control(fixture.app->view(), c.id, varn_ui::widget::Activate{}), c.handled);
    // For refused ids this shows that the form was left alone, for example that the host is still
    // empty after a bad device index.
    EXPECT_TRUE(c.effect(*fixture.app));
  }
}

// Here the ids belong to the form, so the answer is false and not empty, even while another page
// is open.
TEST(FormControls, FormIdsAreRefusedAwayFromTheFormAndWithAValue) {
  FormFixture fixture;
  EXPECT_EQ(pages::form::control(fixture.app->view(), "remote.form.save", varn_ui::widget::Activate{}), false);
  EXPECT_EQ(pages::form::control(fixture.app->view(), "remote.kind:VNC", varn_ui::widget::Activate{}), false);
  EXPECT_EQ(fixture.app->state().form.kind, ConnectionKind::Ssh);

  fixture.activate(target::NewConnection{});
  // The same id works with Activate on this SSH form, so it is the value that gets it refused.
  EXPECT_EQ(pages::form::control(fixture.app->view(), "remote.kind:VNC", varn_ui::widget::SetValue{"x"}), false);
  EXPECT_EQ(fixture.app->state().form.kind, ConnectionKind::Ssh);
}

}  // namespace
}  // namespace remote::app
