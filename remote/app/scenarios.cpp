/*
 * Puts the application into a state chosen by name. Layout names are compared directly, while
 * content names are looked up in a table whose functions receive the application and a scratch
 * document. Those functions either activate targets, show a DisplayOnlySession with a fixed status
 * or prompt, or set a pending confirmation directly. Profiles are picked from the connections the
 * application holds at that moment, so the list must be filled before a content scenario that
 * needs one.
 */
#include "remote/app/scenarios.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "remote/app/remote_app.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using session::SessionStatus;

// The first match in list order wins, so reordering the connections can change which profile a
// scenario shows. The id is returned by value and does not depend on the list afterwards.
std::optional<varn_base::Uuid> first_of_kind(const RemoteApp& app, ConnectionKind kind) {
  const auto& connections = app.state().connections;
  const auto found = std::ranges::find(connections, kind, &doc::ConnectionProfile::kind);
  return found == connections.end() ? std::nullopt : std::optional(found->id);
}

// The session page of a profile with a fixed status and no transport behind it.
void show_status(RemoteApp& app, const varn_base::Uuid& id, SessionStatus status) {
  app.show_session(id, DisplayOnlySession{std::move(status)});
}

// The session page of an SSH profile asking one of the login questions.
void show_prompt(RemoteApp& app, ssh::LoginPrompt prompt) {
  if (const auto id = first_of_kind(app, ConnectionKind::Ssh)) {
    // The id was read from this same state just above and nothing has changed it since; the
    // unchecked dereference relies on that.
    const doc::ConnectionProfile& profile = *app.state().find(*id);
    prompt.id = 1;
    prompt.login = profile.user + "@" + profile.host;
    // Only the password label depends on the profile, so only this kind has its fields built here;
    // the other kinds keep the fields their table entry passed in.
    if (prompt.kind == ssh::LoginPrompt::Kind::Password) {
      prompt.fields = {{"Password for " + prompt.login + ":", false}};
    }
    app.show_session(*id, DisplayOnlySession{SessionStatus::connecting(), std::move(prompt)});
  }
}

struct ContentScenario {
  std::string_view name;
  std::function<void(RemoteApp&, varn_doc::Document&)> apply;
};

// The std::function members are constructed at program start, so no other static initialiser may
// rely on this table. Names must be unique, as the lookup stops at the first match.
const ContentScenario kContentScenarios[] = {
    {"form", [](RemoteApp& app, varn_doc::Document& scratch) { app.activate(target::NewConnection{}, scratch); }},
    {"form-varn",
     [](RemoteApp& app, varn_doc::Document& scratch) {
       // The order counts: the new connection is opened first, then its kind is switched to Varn.
       app.activate(target::NewConnection{}, scratch);
       app.activate(target::SetKind{ConnectionKind::Varn}, scratch);
     }},
    {"session-ssh",
     [](RemoteApp& app, varn_doc::Document& scratch) {
       if (const auto id = first_of_kind(app, ConnectionKind::Ssh)) {
         // Goes through the StartSession target instead of a DisplayOnlySession, so the result is
         // whatever starting this profile yields.
         app.activate(target::StartSession{*id}, scratch);
       }
     }},
    {"session-vnc",
     [](RemoteApp& app, varn_doc::Document& scratch) {
       if (const auto id = first_of_kind(app, ConnectionKind::Vnc)) {
         app.activate(target::StartSession{*id}, scratch);
       }
     }},
    {"session-rdp",
     [](RemoteApp& app, varn_doc::Document&) {
       if (const auto id = first_of_kind(app, ConnectionKind::Rdp)) {
         // The wording is fixed here and not derived from doc::readiness, so a change there does
         // not reach this page.
         show_status(app, *id,
                     SessionStatus::unavailable(
                         "RDP profiles are preserved, but this Varn build has no RDP client backend."));
       }
     }},
    {"session-varn",
     [](RemoteApp& app, varn_doc::Document&) {
       if (const auto id = first_of_kind(app, ConnectionKind::Varn)) {
         show_status(app, *id, SessionStatus::connecting());
       }
     }},
    {"session-connecting",
     [](RemoteApp& app, varn_doc::Document&) {
       if (const auto id = first_of_kind(app, ConnectionKind::Ssh)) {
         // With no transport behind it, nothing moves this session on from connecting.
         show_status(app, *id, SessionStatus::connecting());
       }
     }},
    {"session-password",
     [](RemoteApp& app, varn_doc::Document&) { show_prompt(app, {.kind = ssh::LoginPrompt::Kind::Password}); }},
    {"session-questions",
     [](RemoteApp& app, varn_doc::Document&) {
       // name, instruction and both fields reach the page as written; show_prompt fills in only
       // the id and login for this kind.
       show_prompt(app, {.kind = ssh::LoginPrompt::Kind::ServerQuestions,
                         .name = "Two-step sign-in",
                         .instruction = "Enter your password, then the code your authenticator app shows.",
                         .fields = {{"Password: ", false}, {"Verification code: ", true}}});
     }},
    {"session-passphrase",
     [](RemoteApp& app, varn_doc::Document&) {
       show_prompt(app, {.kind = ssh::LoginPrompt::Kind::KeyPassphrase,
                         .fields = {{"Passphrase for key /home/you/.ssh/id_ed25519:", false}}});
     }},
    {"session-failed",
     [](RemoteApp& app, varn_doc::Document&) {
       if (const auto id = first_of_kind(app, ConnectionKind::Vnc)) {
         show_status(app, *id, SessionStatus::failed("Connection refused"));
       }
     }},
    {"confirm-connect",
     [](RemoteApp& app, varn_doc::Document& scratch) {
       if (const auto id = first_of_kind(app, ConnectionKind::Varn)) {
         app.activate(target::Connect{*id}, scratch);
       }
     }},
    {"confirm-delete",
     [](RemoteApp& app, varn_doc::Document& scratch) {
       // front() on an empty list is undefined behaviour, so the check has to come first.
       if (!app.state().connections.empty()) {
         app.activate(target::Delete{app.state().connections.front().id}, scratch);
       }
     }},
    {"confirm-ssh-trust",
     [](RemoteApp& app, varn_doc::Document&) {
       const auto id = first_of_kind(app, ConnectionKind::Ssh);
       // Both the confirmation and its target signature are built from the profile, so without an
       // SSH profile there is nothing to ask about.
       if (!id) {
         return;
       }
       // A made-up key: a review picture needs no server.
       app.arrange().pending_confirmation = confirmation::TrustHostKey{
           *id, target_signature(*app.find(*id)),
           ssh::HostKeyIdentity{"ssh-ed25519", "SHA256:DemoFingerprintForVisualReviewOnly"}};
     }},
};

}  // namespace

void apply_layout_scenario(RemoteApp& app, std::string_view name) {
  if (name == "narrow") {
    app.activate(target::PresetNavigation{false});
  } else if (name == "narrow-open") {
    app.activate(target::PresetNavigation{true});
  }
}

void apply_content_scenario(RemoteApp& app, std::string_view name) {
  // The match is exact and case-sensitive. Layout names are not in the table, so "narrow" ends at
  // the return below.
  const auto found = std::ranges::find(kContentScenarios, name, &ContentScenario::name);
  if (found == std::end(kContentScenarios)) {
    return;
  }
  // Made only once the name is known, and destroyed on return along with whatever the scenario
  // wrote to it, so an entry must not leave a reference to it in the application.
  auto scratch = varn_doc::Document::with_random_actor();
  found->apply(app, scratch);
}

}  // namespace remote::app
