// The control-id codec: every target a control names reads back as itself from its id, and what
// is not an id of the table reads as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote/app/control_ids.hpp"
#include "remote/app/form_state.hpp"

namespace remote::app {
namespace {

using varn_base::Uuid;
using varn_ui::widget::Activate;
using varn_ui::widget::Select;
using varn_ui::widget::SetValue;

// A fixed id, so that the table can spell out the expected control ids in full.
const Uuid kId = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");

// Each row is checked in both directions: the target must produce the id, and activating the id
// must give the same target back. A target that gains a control needs a row here.
TEST(ControlIds, EveryTargetWithAControlReadsBackFromItsId) {
  struct Case {
    UiTarget target;
    std::string id;
  };
  // Controls of one connection share this prefix and differ only in the word after the last colon,
  // for example ":edit".
  const std::string row = "remote.connection:0f8fad5b-d9cb-469f-a165-70867728950e";
  const Case cases[] = {
      {target::ShowList{}, "remote.nav.list"},
      {target::NewConnection{}, "remote.connection.new"},
      {target::ToggleNavigation{}, "remote.nav.toggle"},
      {target::Edit{kId}, row + ":edit"},
      {target::Connect{kId}, row + ":connect"},
      {target::Select{kId}, row + ":select"},
      {target::ToggleFavorite{kId}, row + ":favorite"},
      {target::Delete{kId}, row + ":delete"},
      {target::TrustHostKey{kId}, row + ":trust-key"},
      {target::ForgetHostKey{kId}, row + ":forget-key"},
      {target::Confirm{}, "remote.confirmation.confirm"},
      {target::CancelConfirmation{}, "remote.confirmation.cancel"},
      {target::Focus{kSearchField}, "remote.field:search"},
      {target::Focus{kNameField}, "remote.field:name"},
      {target::Focus{kGroupField}, "remote.field:group"},
      {target::SetKind{doc::ConnectionKind::Ssh}, "remote.kind:SSH"},
      {target::SetKind{doc::ConnectionKind::Rdp}, "remote.kind:RDP"},
      {target::SetKind{doc::ConnectionKind::Varn}, "remote.kind:Varn"},
      {target::SetAuth{doc::AuthMethod::PublicKey}, "remote.auth:public-key"},
      {target::Save{}, "remote.form.save"},
      {target::CancelForm{}, "remote.form.cancel"},
      {target::PickDevice{3}, "remote.device:3"},
      {target::ToggleScale{}, "remote.session.scale"},
      {target::ToggleFullscreen{}, "remote.session.fullscreen"},
      {target::Disconnect{}, "remote.session.disconnect"},
      {target::FocusPromptField{0}, "remote.prompt.answer:0"},
      {target::FocusPromptField{2}, "remote.prompt.answer:2"},
      {target::SubmitPrompt{}, "remote.prompt.submit"},
      {target::CancelPrompt{}, "remote.prompt.cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(control_id(c.target), c.id);
    // Pressing a control yields its target unchanged as the request; the other kinds of invocation
    // are covered by the next test.
    EXPECT_EQ(request_of(c.id, Activate{}), std::optional<ControlRequest>(c.target));
  }
  // Only the preview path starts a session without its confirmation: no control names it.
  EXPECT_EQ(control_id(target::StartSession{kId}), std::nullopt);
  // kFieldCount does not name a field when used as an index, so the result is empty rather than a
  // made-up id.
  EXPECT_EQ(control_id(target::Focus{kFieldCount}), std::nullopt);
}

// The same id can mean different things. Activate gives the control's own target, while Select on
// a row and SetValue on a field give requests of their own.
TEST(ControlIds, TheInvocationChoosesBetweenPressingAndItsOtherMeaning) {
  const std::string select = "remote.connection:" + kId.to_string() + ":select";
  // Two types called Select meet here: the plain one is the widget invocation, and target::Select
  // is the target that the id names.
  EXPECT_EQ(request_of(select, Select{}), std::optional<ControlRequest>(SelectVisibleRow{kId}));
  EXPECT_EQ(request_of(select, Activate{}), std::optional<ControlRequest>(UiTarget{target::Select{kId}}));
  // The value stays text even for the port field, so reading the id does not check or convert it.
  EXPECT_EQ(request_of("remote.field:port", SetValue{"22"}),
            std::optional<ControlRequest>(SetFieldText{kPortField, "22"}));
  EXPECT_EQ(request_of("remote.field:port", Activate{}), std::optional<ControlRequest>(UiTarget{target::Focus{kPortField}}));
  // An answer set from outside is typed into the card, never carried in a target.
  EXPECT_EQ(request_of("remote.prompt.answer:1", SetValue{"123456"}),
            std::optional<ControlRequest>(SetPromptAnswer{1, "123456"}));
  EXPECT_EQ(request_of("remote.prompt.answer:1", Activate{}),
            std::optional<ControlRequest>(UiTarget{target::FocusPromptField{1}}));
}

// An id has to match as a whole. The list holds near misses: prefixes cut short, extra parts,
// unknown fields and verbs, damaged UUIDs, wrong case, and indexes with a sign, a trailing
// character or nothing at all.
TEST(ControlIds, WhatIsNotAnIdOfTheTableReadsAsNothing) {
  const std::string uuid = kId.to_string();
  // The long run of nines does not fit a 64-bit integer and must be refused, not wrapped into a
  // valid index. "remote.prompt.submit:0" fails because that control takes no index.
  for (const std::string& id : std::vector<std::string>{"", "remote", "remote.nav", "remote.nav.list.extra", "remote.field:", "remote.field:password",
                               "remote.connection:", "remote.connection:" + uuid, "remote.connection:" + uuid + ":",
                               "remote.connection:" + uuid + ":launch", "remote.connection:not-a-uuid:edit",
                               "remote.connection:" + uuid + "x:edit", "remote.device:", "remote.device:+1",
                               "remote.device:1x", "remote.device:99999999999999999999999", "REMOTE.NAV.LIST",
                               "remote.prompt", "remote.prompt.answer:", "remote.prompt.answer:-1", "remote.prompt.answer:1 ",
                               "remote.prompt.submit:0"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(request_of(id, Activate{}), std::nullopt);
  }
}

}  // namespace
}  // namespace remote::app
