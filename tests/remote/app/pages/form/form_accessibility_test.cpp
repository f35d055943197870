// The form's accessibility subtree for a new, an edit, an RDP and a Varn form, as JSON, with the
// bounds of every control equal to its hit region in the painted frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/a11y/access_json.hpp"
#include "tests/remote/app/pages/form/form_fixture.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using nlohmann::ordered_json;
using testing::FormFixture;
using testing::profile;

// The tree without bounds and hash keys, which the other test checks.
ordered_json shape(ordered_json node) {
  // The node is a copy, so the caller's tree stays whole. Erasing a key that is not there does
  // nothing, which lets nodes without bounds pass through unchanged.
  node.erase("bounds");
  node.erase("key");
  if (node.contains("children")) {
    for (auto& child : node["children"]) {
      // Each child goes through the same stripping and is written back in place, so the fields
      // disappear at every depth and the order of children is kept.
      child = shape(child);
    }
  }
  return node;
}

ordered_json tree_of(const FormFixture& fixture) {
  // Built from the app's current view, so the result reflects the state at the time of the call.
  // Tests that compare whole trees must finish their activations first.
  return shape(varn_ui::a11y::to_json(pages::form::accessibility(fixture.app->view())));
}

// ordered_json keeps object keys as written and compares them in that order, so expected text must
// list role, name and the rest in the order the serialiser emits them. Malformed text throws and
// fails the test.
ordered_json parsed(std::string_view text) { return ordered_json::parse(text); }

// The protocol group with SSH selected, shared by the new and the edit form. It has no trailing
// comma, so each user adds one when splicing it between the heading and the fields. A form of
// another kind needs its own text because the checked states differ.
constexpr std::string_view kSshProtocol = R"(
  {"role": "group", "name": "Protocol", "key_string": "remote.form.protocol", "children": [
    {"role": "toggle_button", "name": "SSH", "states": {"checked": true}, "id": "remote.kind:SSH"},
    {"role": "toggle_button", "name": "VNC", "states": {"checked": false}, "id": "remote.kind:VNC"},
    {"role": "toggle_button", "name": "Varn device", "states": {"checked": false}, "id": "remote.kind:Varn"}]})";

TEST(FormAccessibility, ANewSshForm) {
  FormFixture fixture;
  // A new form starts as SSH with port 22, password authentication and the focus in the name
  // field.
  fixture.activate(target::NewConnection{});
  fixture.paint();
  // The name and host are empty, yet no problems node is expected, because nothing has been typed
  // or left yet. The toolbar has no delete button either, since there is no saved connection to
  // delete.
  const ordered_json expected = parsed(std::string(R"({"role": "group", "name": "Connection form",
    "key_string": "remote.form", "children": [
    {"role": "heading", "name": "New connection", "key_string": "remote.form.heading"},)") +
                                       std::string(kSshProtocol) + R"(,
    {"role": "text_field", "name": "Connection name", "value": "", "states": {"focused": true}, "id": "remote.field:name"},
    {"role": "text_field", "name": "Host name or IP address", "value": "", "states": {"focused": false}, "id": "remote.field:host"},
    {"role": "text_field", "name": "Port", "value": "22", "states": {"focused": false}, "id": "remote.field:port"},
    {"role": "text_field", "name": "User name", "value": "", "states": {"focused": false}, "id": "remote.field:user"},
    {"role": "text_field", "name": "Group", "value": "", "states": {"focused": false}, "id": "remote.field:group"},
    {"role": "group", "name": "Authentication", "key_string": "remote.form.authentication", "children": [
      {"role": "toggle_button", "name": "Password", "states": {"checked": true}, "id": "remote.auth:password"},
      {"role": "toggle_button", "name": "Public key", "states": {"checked": false}, "id": "remote.auth:public-key"}]},
    {"role": "toolbar", "name": "Form actions", "key_string": "remote.form.actions", "children": [
      {"role": "button", "name": "Cancel", "id": "remote.form.cancel"},
      {"role": "button", "name": "Save connection", "id": "remote.form.save"}]}]})");
  EXPECT_EQ(tree_of(fixture), expected) << tree_of(fixture).dump(2);
}

TEST(FormAccessibility, AnEditFormWithShownProblems) {
  // Port 2222 and public-key authentication differ from a new form's defaults, so the expected
  // values can only come from the saved profile.
  auto machine = profile("Machine", ConnectionKind::Ssh, "machine.example", 2222, doc::AuthMethod::PublicKey);
  machine.user = "ada";
  FormFixture fixture({machine});
  fixture.activate(target::Edit{machine.id});
  // Emptying two required fields gives two problems, which the tree reports in one text node
  // between the authentication group and the toolbar.
  fixture.type(kNameField, "");
  fixture.type(kHostField, "");
  // Moves the focus away from the host field, so both emptied fields have been left when the tree
  // is read, and the user field becomes the focused one.
  fixture.activate(target::Focus{kUserField});
  fixture.paint();
  // The delete button's id contains the connection id, which the profile decides, so it is spliced
  // into the expected text instead of being written out.
  const std::string id = machine.id.to_string();
  const ordered_json expected = parsed(std::string(R"({"role": "group", "name": "Connection form",
    "key_string": "remote.form", "children": [
    {"role": "heading", "name": "Edit connection", "key_string": "remote.form.heading"},)") +
                                       std::string(kSshProtocol) + R"(,
    {"role": "text_field", "name": "Connection name", "value": "", "states": {"focused": false}, "id": "remote.field:name"},
    {"role": "text_field", "name": "Host name or IP address", "value": "", "states": {"focused": false}, "id": "remote.field:host"},
    {"role": "text_field", "name": "Port", "value": "2222", "states": {"focused": false}, "id": "remote.field:port"},
    {"role": "text_field", "name": "User name", "value": "ada", "states": {"focused": true}, "id": "remote.field:user"},
    {"role": "text_field", "name": "Group", "value": "", "states": {"focused": false}, "id": "remote.field:group"},
    {"role": "group", "name": "Authentication", "key_string": "remote.form.authentication", "children": [
      {"role": "toggle_button", "name": "Password", "states": {"checked": false}, "id": "remote.auth:password"},
      {"role": "toggle_button", "name": "Public key", "states": {"checked": true}, "id": "remote.auth:public-key"}]},
    {"role": "static_text", "name": "Name is required. Host is required", "key_string": "remote.form.problems"},
    {"role": "toolbar", "name": "Form actions", "key_string": "remote.form.actions", "children": [
      {"role": "button", "name": "Cancel", "id": "remote.form.cancel"},
      {"role": "button", "name": "Save connection", "id": "remote.form.save"},
      {"role": "button", "name": "Delete connection", "id": "remote.connection:)" +
                                       id + R"(:delete"}]}]})");
  EXPECT_EQ(tree_of(fixture), expected) << tree_of(fixture).dump(2);
}

TEST(FormAccessibility, ALegacyRdpForm) {
  auto rdp = profile("Desk", ConnectionKind::Rdp, "desk.example", 3389);
  FormFixture fixture({rdp});
  fixture.activate(target::Edit{rdp.id});
  fixture.paint();
  const ordered_json tree = tree_of(fixture);
  const ordered_json& children = tree["children"];
  // Ten children: heading at 0, protocol at 1, the legacy text at 2, five fields at 3 to 7,
  // authentication at 8 and the actions at 9. The checks below use these positions, so the count
  // is asserted first.
  ASSERT_EQ(children.size(), 10u) << tree.dump(2);
  // The protocol group has no RDP button, so none of its three buttons may be checked until the
  // user picks a new kind.
  EXPECT_EQ(children[1]["children"][0]["states"]["checked"], false);
  EXPECT_EQ(children[1]["children"][1]["states"]["checked"], false);
  EXPECT_EQ(children[1]["children"][2]["states"]["checked"], false);
  EXPECT_EQ(children[2], parsed(R"({"role": "static_text", "name": "Legacy RDP profile. RDP has no client backend in this build; select SSH, VNC, or Varn to migrate this profile.", "key_string": "remote.form.legacy-rdp"})"));
  // The first and last field ids pin down where the run of five fields begins and ends.
  EXPECT_EQ(children[3]["id"], "remote.field:name");
  EXPECT_EQ(children[7]["id"], "remote.field:group");
  // The comparison covers the whole group, so it also shows that no public-key button is offered
  // for this kind.
  EXPECT_EQ(children[8], parsed(R"({"role": "group", "name": "Authentication", "key_string": "remote.form.authentication", "children": [
      {"role": "toggle_button", "name": "Password", "states": {"checked": true}, "id": "remote.auth:password"}]})"));
  EXPECT_EQ(children[9]["key_string"], "remote.form.actions");
  // Cancel, save and delete: this form edits a saved profile, so it has one action more than a new
  // form.
  EXPECT_EQ(children[9]["children"].size(), 3u);
}

TEST(FormAccessibility, AVarnFormWithDevices) {
  // One online and one offline device, so both descriptions appear in the expected list.
  const std::vector<DiscoveredDevice> devices{{"Studio", "endpoint-one", true}, {"Garage", "endpoint-two", false}};
  FormFixture fixture({}, devices);
  fixture.activate(target::NewConnection{});
  // The index counts from zero, so 1 is Garage. Picking it moves the new form from SSH to Varn and
  // fills the name with "Garage" and the host with "endpoint-two"; being offline does not prevent
  // the choice.
  fixture.activate(target::PickDevice{1});
  fixture.paint();
  // A Varn form has no port, user or group field, and a plain text stands where the authentication
  // buttons would be. The device list comes before the fields, and only the picked row is
  // selected.
  const ordered_json expected = parsed(R"({"role": "group", "name": "Connection form",
    "key_string": "remote.form", "children": [
    {"role": "heading", "name": "New connection", "key_string": "remote.form.heading"},
    {"role": "group", "name": "Protocol", "key_string": "remote.form.protocol", "children": [
      {"role": "toggle_button", "name": "SSH", "states": {"checked": false}, "id": "remote.kind:SSH"},
      {"role": "toggle_button", "name": "VNC", "states": {"checked": false}, "id": "remote.kind:VNC"},
      {"role": "toggle_button", "name": "Varn device", "states": {"checked": true}, "id": "remote.kind:Varn"}]},
    {"role": "list", "name": "Discovered Varn devices", "key_string": "remote.form.devices", "children": [
      {"role": "list_item", "name": "Studio", "description": "Online", "value": "endpoint-one", "states": {"selected": false}, "id": "remote.device:0"},
      {"role": "list_item", "name": "Garage", "description": "Offline", "value": "endpoint-two", "states": {"selected": true}, "id": "remote.device:1"}]},
    {"role": "static_text", "name": "Authentication: Varn device identity. No password is stored or requested.", "key_string": "remote.form.varn-authentication"},
    {"role": "text_field", "name": "Connection name", "value": "Garage", "states": {"focused": true}, "id": "remote.field:name"},
    {"role": "text_field", "name": "Device node", "value": "endpoint-two", "states": {"focused": false}, "id": "remote.field:host"},
    {"role": "toolbar", "name": "Form actions", "key_string": "remote.form.actions", "children": [
      {"role": "button", "name": "Cancel", "id": "remote.form.cancel"},
      {"role": "button", "name": "Save connection", "id": "remote.form.save"}]}]})");
  EXPECT_EQ(tree_of(fixture), expected) << tree_of(fixture).dump(2);
}

// Every control's bounds are its hit region; a node whose control was not painted has none.
TEST(FormAccessibility, BoundsAreTheHitRegionsOfTheLastPaintedFrame) {
  auto machine = profile("Machine", ConnectionKind::Ssh, "machine.example", 22);
  FormFixture fixture({machine}, {{"Studio", "endpoint-one", true}});
  fixture.activate(target::Edit{machine.id});
  // Nothing has been painted yet. The node already exists because the tree follows the state, but
  // it has no bounds because those come from a frame.
  const auto unpainted = pages::form::accessibility(fixture.app->view());
  EXPECT_FALSE(unpainted.find("remote.form.save")->bounds);

  fixture.paint();
  const auto tree = pages::form::accessibility(fixture.app->view());
  // Pairs each accessibility id with the target whose painted region it must share, so a mismatch
  // between the two naming schemes shows up here. The sample takes in protocol buttons, fields, an
  // authentication button and all three form actions.
  const std::pair<std::string, UiTarget> controls[] = {
      {"remote.kind:SSH", target::SetKind{ConnectionKind::Ssh}},
      {"remote.kind:Varn", target::SetKind{ConnectionKind::Varn}},
      {"remote.field:name", target::Focus{kNameField}},
      {"remote.field:port", target::Focus{kPortField}},
      {"remote.field:group", target::Focus{kGroupField}},
      {"remote.auth:public-key", target::SetAuth{doc::AuthMethod::PublicKey}},
      {"remote.form.cancel", target::CancelForm{}},
      {"remote.form.save", target::Save{}},
      {"remote.connection:" + machine.id.to_string() + ":delete", target::Delete{machine.id}},
  };
  for (const auto& [id, target] : controls) {
    SCOPED_TRACE(id);
    const auto* node = tree.find(id);
    // Stops here on a missing id, because the next lines dereference the node.
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->invocable);
    // The bounds must exist before they are compared, so a control left out of the frame cannot
    // pass as a match.
    ASSERT_TRUE(node->bounds);
    EXPECT_EQ(node->bounds, fixture.region_of(target));
  }

  // Switching to Varn without a new frame: the device row was never painted.
  fixture.activate(target::SetKind{ConnectionKind::Varn});
  // The state has changed but the last frame still shows the SSH form. The tree therefore lists
  // the device row at once, without bounds, instead of giving it a place where something else was
  // drawn.
  const auto stale = pages::form::accessibility(fixture.app->view());
  ASSERT_NE(stale.find("remote.device:0"), nullptr);
  EXPECT_FALSE(stale.find("remote.device:0")->bounds);
  // A new frame paints the row, and its bounds then appear and equal the region for picking device
  // 0.
  fixture.paint();
  EXPECT_EQ(pages::form::accessibility(fixture.app->view()).find("remote.device:0")->bounds,
            fixture.region_of(target::PickDevice{0}));
}

TEST(FormAccessibility, PublicKeyOnAVncFormIsNotHandled) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  // A VNC form offers password authentication only, so the public-key id is one the user could
  // have reached on the SSH form a moment earlier.
  fixture.activate(target::SetKind{ConnectionKind::Vnc});
  fixture.paint();
  const auto tree = pages::form::accessibility(fixture.app->view());
  EXPECT_EQ(tree.find("remote.auth:public-key"), nullptr);
  // The result is optional, and an empty one would not equal false, so this demands an explicit
  // refusal and not just the lack of an answer.
  EXPECT_EQ(pages::form::control(fixture.app->view(), "remote.auth:public-key", varn_ui::widget::Activate{}), false);
  // Being refused is not enough: the form's authentication must also be untouched.
  EXPECT_EQ(fixture.app->state().form.auth, doc::AuthMethod::Password);
  // Through the toolkit's bindings too: the id is not in the tree, so it is refused.
  const auto bindings = varn_ui::widget::semantic_action_bindings(
      tree, [&](std::string_view id, const varn_ui::widget::Invocation& invocation) {
        // The binding needs a plain bool, so an empty answer counts as not handled. The callback
        // reads the live view, while the ids come from the tree captured above.
        return pages::form::control(fixture.app->view(), id, invocation).value_or(false);
      });
  EXPECT_FALSE(bindings.invoke("remote.auth:public-key", varn_ui::widget::Activate{}));
  // Password is already the selected method, yet activating it still counts as handled. This shows
  // that the refusal above concerns that one id and not the bindings as a whole.
  EXPECT_TRUE(bindings.invoke("remote.auth:password", varn_ui::widget::Activate{}));
  // A protocol button from the same tree must reach the form: the kind goes from VNC back to SSH,
  // which the next check reads from the state.
  EXPECT_TRUE(bindings.invoke("remote.kind:SSH", varn_ui::widget::Activate{}));
  EXPECT_EQ(fixture.app->state().form.kind, ConnectionKind::Ssh);
}

}  // namespace
}  // namespace remote::app
