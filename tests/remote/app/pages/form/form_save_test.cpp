// Save: validation with the focus on the first field to fix, or the row in the list at once and
// the upsert in the document; Cancel stores nothing.
#include <gtest/gtest.h>

#include "remote/app/sample_set.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/remote/app/pages/form/form_fixture.hpp"

namespace remote::app {
namespace {

using doc::AuthMethod;
using doc::ConnectionKind;
using testing::FormFixture;
using testing::profile;

// Drives the form through a FormFixture, by activating targets and typing into fields, and then
// compares two results: the app's state and the connections loaded back from the document. A
// failed Save must leave both without a new profile and may move the focus; a good one must change
// both and return to the list. Cancel must return to the list with both as they were. Each case
// builds its own fixture, so no test depends on another.
TEST(FormSave, AnEmptyFormShowsEveryProblemFocusesTheNameAndStoresNothing) {
  FormFixture fixture;
  fixture.activate(target::NewConnection{});
  // Name and host are left untyped; emptying the port as well makes all three problems appear at
  // once.
  fixture.type(kPortField, "");
  fixture.activate(target::Save{});
  EXPECT_TRUE(fixture.app->state().form.submitted);
  // The whole list is compared, so the order name, host, port counts too. An empty port gets the
  // range message, not a "required" one.
  EXPECT_EQ(pages::form::shown_problems(fixture.app->state().form),
            (std::vector<std::string>{"Name is required", "Host is required", "Port must be 1\u201365535"}));
  EXPECT_EQ(fixture.app->state().focused_field, kNameField);
  EXPECT_EQ(fixture.app->state().page, Page(page::Form{false}));
  EXPECT_TRUE(fixture.app->state().connections.empty());
  EXPECT_TRUE(doc::load_connections(fixture.document).empty());
}

// One failed Save: the kind and field texts to enter, the field focused just before Save, and the
// field that must have the focus after it.
struct FocusCase {
  std::string_view name;
  ConnectionKind kind;
  std::string form_name;
  std::string host;
  std::string port;
  std::size_t focused_before;
  std::size_t focused_after;
};

TEST(FormSave, AFailedSaveFocusesTheFirstEmptyOrInvalidField) {
  // Later fields are often wrong too, which proves the order: in the second case host and port are
  // both empty and host wins. Blanks count as empty. The port "0" still stops the save, but as it
  // is not empty the focus stays on the user field.
  const FocusCase cases[] = {
      {"empty name first", ConnectionKind::Ssh, " ", "", "", kGroupField, kNameField},
      {"then an empty host", ConnectionKind::Ssh, "n", "  ", "", kGroupField, kHostField},
      {"a Varn host that is no endpoint id", ConnectionKind::Varn, "n", "abc", "", kNameField, kHostField},
      {"then an empty port", ConnectionKind::Vnc, "n", "h", " ", kGroupField, kPortField},
      {"an out-of-range port keeps the focus", ConnectionKind::Ssh, "n", "h", "0", kUserField, kUserField},
  };
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormFixture fixture;
    fixture.activate(target::NewConnection{});
    fixture.activate(target::SetKind{c.kind});
    fixture.type(kNameField, c.form_name);
    fixture.type(kHostField, c.host);
    // Written straight into the form state, and after SetKind, so that Save sees the case's port
    // whatever the change of kind did to it.
    fixture.app->arrange().form.port = c.port;
    // Comes after the typing, so the focus at the time of Save is the case's own starting field.
    fixture.activate(target::Focus{c.focused_before});
    fixture.activate(target::Save{});
    EXPECT_EQ(fixture.app->state().focused_field, c.focused_after);
    EXPECT_TRUE(fixture.app->state().connections.empty());
  }
}

TEST(FormSave, ANewProfileIsListedAtOnceStoredSelectedAndTheListShown) {
  auto other = profile("Other", ConnectionKind::Ssh, "other.example", 22);
  FormFixture fixture({other});
  fixture.app->synchronise(fixture.document);
  fixture.activate(target::NewConnection{});
  // The outer blanks must be gone from the saved name, while the one inside it stays.
  fixture.type(kNameField, "  Build box ");
  fixture.type(kHostField, "build.example");
  fixture.type(kPortField, "2222");
  fixture.type(kUserField, "ci");
  fixture.type(kGroupField, "lab");
  fixture.activate(target::SetAuth{AuthMethod::PublicKey});
  fixture.activate(target::Save{});

  ASSERT_EQ(fixture.app->state().connections.size(), 2u);
  // A new profile goes to the end of the app's list, after the one that was there.
  const doc::ConnectionProfile& saved = fixture.app->state().connections[1];
  EXPECT_EQ(saved.name, "Build box");
  EXPECT_EQ(saved.host, "build.example");
  EXPECT_EQ(saved.port, 2222);
  EXPECT_EQ(saved.user, "ci");
  EXPECT_EQ(saved.group, "lab");
  EXPECT_EQ(saved.auth, AuthMethod::PublicKey);
  EXPECT_EQ(saved.last_used, "Never");
  // A new profile needs an id of its own; sharing one would make it replace the other row instead
  // of adding a second.
  EXPECT_NE(saved.id, other.id);
  EXPECT_EQ(fixture.app->state().selected_connection, saved.id);
  EXPECT_EQ(fixture.app->state().page, Page(page::List{}));
  EXPECT_FALSE(fixture.app->state().focused_field);

  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(fixture.log.empty()) << fixture.log.front();
  const auto stored = doc::load_connections(fixture.document);
  ASSERT_EQ(stored.size(), 2u);
  // Searches for the whole profile by equality, so the test does not depend on the order in which
  // the document returns its connections.
  EXPECT_NE(std::ranges::find(stored, saved), stored.end());
}

TEST(FormSave, EditingReplacesTheRowAndKeepsFavouritePresenceAndLastUse) {
  auto machine = profile("Machine", ConnectionKind::Ssh, "machine.example", 22);
  // These three values are not typed into the form. Making them distinctive shows whether Save
  // carries them over from the old profile.
  machine.favorite = true;
  machine.presence = doc::Presence::Online;
  machine.last_used = "12m ago";
  FormFixture fixture({machine});
  fixture.app->synchronise(fixture.document);
  fixture.activate(target::Edit{machine.id});
  fixture.type(kPortField, "2200");
  fixture.activate(target::Save{});

  ASSERT_EQ(fixture.app->state().connections.size(), 1u);
  // The expected row is the old profile with only the port changed, so the comparison also catches
  // any other field that Save alters.
  doc::ConnectionProfile expected = machine;
  expected.port = 2200;
  EXPECT_EQ(fixture.app->state().connections[0], expected);
  EXPECT_EQ(fixture.app->state().selected_connection, machine.id);
  const auto stored = doc::load_connections(fixture.document);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].port, 2200);
  EXPECT_TRUE(stored[0].favorite);
  EXPECT_EQ(stored[0].last_used, "12m ago");
}

TEST(FormSave, ALegacyRdpProfileSavesAsRdpUnlessAKindIsPressed) {
  auto rdp = profile("Desk", ConnectionKind::Rdp, "desk.example", 3389);
  rdp.user = "ada";
  FormFixture fixture({rdp});
  fixture.activate(target::Edit{rdp.id});
  // Changes a field that has nothing to do with the kind, so Save runs with the kind never
  // pressed.
  fixture.type(kGroupField, "office");
  fixture.activate(target::Save{});
  ASSERT_EQ(fixture.app->state().connections.size(), 1u);
  EXPECT_EQ(fixture.app->state().connections[0].kind, ConnectionKind::Rdp);
  EXPECT_EQ(fixture.app->state().connections[0].user, "ada");
  EXPECT_EQ(fixture.app->state().connections[0].group, "office");
  ASSERT_EQ(doc::load_connections(fixture.document).size(), 1u);
  EXPECT_EQ(doc::load_connections(fixture.document)[0].kind, ConnectionKind::Rdp);

  // Goes on with the profile just saved; its id is unchanged, so the same id still finds it.
  fixture.activate(target::Edit{rdp.id});
  fixture.activate(target::SetKind{ConnectionKind::Ssh});
  fixture.activate(target::Save{});
  EXPECT_EQ(fixture.app->state().connections[0].kind, ConnectionKind::Ssh);
  // Pressing SSH changes the kind but keeps the port: 3389 stays and is not replaced by 22.
  EXPECT_EQ(fixture.app->state().connections[0].port, 3389);
}

TEST(FormSave, CancelAndTheCancelControlStoreNothing) {
  auto machine = profile("Machine", ConnectionKind::Ssh, "machine.example", 22);
  for (const bool by_control : {false, true}) {
    SCOPED_TRACE(by_control ? "remote.form.cancel" : "CancelForm");
    FormFixture fixture({machine});
    fixture.app->synchronise(fixture.document);
    // Taken after synchronise, so only later writes can move the heads. Equal heads at the end
    // show that nothing was written, which is stricter than equal contents.
    const auto heads = fixture.document.heads();
    const auto cancel = [&] {
      if (by_control) {
        EXPECT_EQ(pages::form::control(fixture.app->view(), "remote.form.cancel", varn_ui::widget::Activate{}), true);
      } else {
        fixture.activate(target::CancelForm{});
      }
    };

    fixture.activate(target::NewConnection{});
    fixture.type(kNameField, "Unsaved");
    fixture.type(kHostField, "unsaved.example");
    cancel();
    EXPECT_EQ(fixture.app->state().page, Page(page::List{}));
    EXPECT_FALSE(fixture.app->state().focused_field);

    // The second round starts from a stored profile, so Cancel must also drop changes to an
    // existing row, not just an unsaved new one.
    fixture.activate(target::Edit{machine.id});
    fixture.type(kPortField, "2222");
    cancel();
    EXPECT_EQ(fixture.app->state().connections, std::vector{machine});
    EXPECT_EQ(fixture.document.heads(), heads);
    EXPECT_EQ(doc::load_connections(fixture.document), std::vector{machine});
  }
}

TEST(FormSave, APickedDeviceIsSavedWithoutPortOrUser) {
  FormFixture fixture({}, sample_devices());
  fixture.activate(target::NewConnection{});
  // Leaves a user name behind for the device to override; the saved profile must not contain it.
  fixture.type(kUserField, "typed before the switch");
  // An index into the sample devices, counted from zero. The device supplies the name and, as the
  // host, its endpoint id, so Save succeeds with nothing else typed.
  fixture.activate(target::PickDevice{2});
  fixture.activate(target::Save{});
  ASSERT_EQ(fixture.app->state().connections.size(), 1u);
  const doc::ConnectionProfile& saved = fixture.app->state().connections[0];
  EXPECT_EQ(saved.kind, ConnectionKind::Varn);
  EXPECT_EQ(saved.name, "Living Room TV");
  EXPECT_EQ(saved.host, sample_devices()[2].endpoint_id);
  EXPECT_EQ(saved.port, 0);
  EXPECT_EQ(saved.user, "");
  EXPECT_EQ(saved.auth, AuthMethod::DeviceIdentity);
}

}  // namespace
}  // namespace remote::app
