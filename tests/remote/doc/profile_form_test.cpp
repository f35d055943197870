/*
 * Covers the path from typed form values to a stored profile. validate_form collects the problems
 * as messages, message_field assigns a message to the input it belongs to, and profile_from_form
 * trims the texts and builds the profile. Most cases start from one valid SSH form and change only
 * what is under test, so an unexpected message points at that change. parse_port and check_target
 * are also tested directly, since their rules show up again in the form's messages and in the
 * built profile.
 */
#include "remote/doc/profile_form.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/identity/endpoint_id.hpp"

namespace remote::doc {
namespace {

using Messages = std::vector<std::string>;

// Derived from a fixed seed, so the Varn cases have a host that passes the endpoint check without
// its encoding being spelled out.
const std::string kEndpoint = varn_identity::EndpointId::from_secret_seed({1, 2, 3}).to_string();
// The range is written with an en dash, not a hyphen. Messages are compared exactly, so the two
// are not interchangeable.
constexpr const char* kPortMessage = "Port must be 1–65535";

// Baseline that validates without messages; the empty group shows that a group is optional.
FormValues ssh_form() {
  return {.name = "Box",
          .host = "example.org",
          .port = "22",
          .user = "me",
          .group = "",
          .auth = AuthMethod::Password,
          .kind = ConnectionKind::Ssh};
}

TEST(ParsePort, AcceptsOnlyDecimalPortsAfterTrimming) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> port;
  };
  // The number is read as decimal after trimming: "0022" gives 22, not the octal 18, and "0x16" is
  // refused although it is 22 in hexadecimal. One leading plus is accepted, a second is not. The
  // twenty-digit case is too large even for 64 bits, so it must be rejected and not wrap into a
  // valid port.
  const Case cases[] = {
      {"1", 1},
      {"65535", 65535},
      {"+22", 22},
      {" 22", 22},
      {"22 ", 22},
      {"0022", 22},
      {"0", {}},
      {"65536", {}},
      {"-1", {}},
      {"+", {}},
      {"", {}},
      {"   ", {}},
      {"2 2", {}},
      {"22a", {}},
      {"++22", {}},
      {"0x16", {}},
      {"99999999999999999999", {}},
      {"\xEF\xBC\x92\xEF\xBC\x92", {}},  // full-width digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_port(c.text), c.port) << '"' << c.text << '"';
  }
}

TEST(ValidateForm, MessagesComeInOrderWithoutStoppingAtTheFirst) {
  struct Case {
    const char* why;
    FormValues form;
    Messages messages;
  };
  // Builds a fresh form for each case, so one case's edit cannot leak into the next.
  auto with = [](auto change) {
    FormValues form = ssh_form();
    change(form);
    return form;
  };
  // Expected messages are listed in the order name, host, port, then authentication. Varn differs
  // in two ways: its port text is ignored, even "not a port", and an empty host yields "Host is
  // required" without the endpoint id message on top.
  const Case cases[] = {
      {"a valid SSH form", ssh_form(), {}},
      {"blank name", with([](FormValues& f) { f.name = "   "; }), {"Name is required"}},
      {"blank host", with([](FormValues& f) { f.host = "   "; }), {"Host is required"}},
      {"name, host and port together",
       with([](FormValues& f) {
         f.name = f.host = "";
         f.port = "0";
       }),
       {"Name is required", "Host is required", kPortMessage}},
      {"VNC with public key and everything empty",
       FormValues{.port = "", .auth = AuthMethod::PublicKey, .kind = ConnectionKind::Vnc},
       {"Name is required", "Host is required", kPortMessage,
        "VNC profiles support password authentication only."}},
      {"SSH with device identity",
       with([](FormValues& f) { f.auth = AuthMethod::DeviceIdentity; }),
       {"SSH profiles support password or public-key authentication."}},
      {"RDP with public key",
       with([](FormValues& f) {
         // Kind and authentication change together, because public key is valid for the SSH
         // baseline and becomes a problem only under RDP.
         f.kind = ConnectionKind::Rdp;
         f.auth = AuthMethod::PublicKey;
       }),
       {"RDP profiles support password authentication only."}},
      {"Varn with a password",
       FormValues{.name = "Dev",
                  .host = kEndpoint,
                  .port = "",
                  .auth = AuthMethod::Password,
                  .kind = ConnectionKind::Varn},
       {"Varn device profiles must use Varn device identity."}},
      {"Varn never gets a port message",
       FormValues{.name = "Dev",
                  .host = kEndpoint,
                  .port = "not a port",
                  .auth = AuthMethod::DeviceIdentity,
                  .kind = ConnectionKind::Varn},
       {}},
      {"Varn with a host that is no endpoint id",
       FormValues{
           .name = "Dev", .host = "abc", .auth = AuthMethod::DeviceIdentity, .kind = ConnectionKind::Varn},
       {"Varn device node must be an exact certified endpoint id."}},
      {"Varn with an empty host gets only the host message",
       FormValues{
           .name = "Dev", .host = "", .auth = AuthMethod::DeviceIdentity, .kind = ConnectionKind::Varn},
       {"Host is required"}},
      {"Varn endpoint id surrounded by spaces",
       FormValues{.name = "Dev",
                  .host = "  " + kEndpoint + " ",
                  .auth = AuthMethod::DeviceIdentity,
                  .kind = ConnectionKind::Varn},
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validate_form(c.form), c.messages) << c.why;
  }
}

// What the document and the action decoder would refuse is a problem on the form, before Save:
// a refused save would otherwise close the form as if it had worked.
TEST(ValidateForm, TextsPastTheLimitOrWithControlCharactersAreProblems) {
  // The two strings sit on either side of the boundary: 65536 bytes pass, 65537 do not.
  const std::string longest(kMaxTextBytes, 'a');
  const std::string too_long = longest + "a";
  struct Case {
    std::string why;
    std::function<void(FormValues&)> change;
    Messages messages;
  };
  // Lengths are measured after trimming, so a name of 65536 letters with four spaces around it,
  // 65540 bytes as typed, still passes. Control characters are judged by code point, not by byte:
  // C2 85 is U+0085 and refused, while C2 A0 is U+00A0 and accepted. The NUL case passes an
  // explicit length of 5, since the string would otherwise end at "ro". The literal before "b" is
  // split because b is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"every text at the limit", [&](FormValues& f) { f.name = f.host = f.user = f.group = longest; }, {}},
      {"the limit counts the trimmed text", [&](FormValues& f) { f.name = "  " + longest + "  "; }, {}},
      {"name one past", [&](FormValues& f) { f.name = too_long; }, {"Name is too long: at most 65536 bytes"}},
      {"host one past", [&](FormValues& f) { f.host = too_long; }, {"Host is too long: at most 65536 bytes"}},
      {"user one past", [&](FormValues& f) { f.user = too_long; }, {"User is too long: at most 65536 bytes"}},
      {"group one past", [&](FormValues& f) { f.group = too_long; }, {"Group is too long: at most 65536 bytes"}},
      {"a VNC profile keeps no user", [&](FormValues& f) { f.kind = ConnectionKind::Vnc; f.user = too_long; }, {}},
      {"line feed in the host", [](FormValues& f) { f.host = "a\nb"; }, {"Host must not contain control characters"}},
      {"NUL in the user", [](FormValues& f) { f.user = std::string("ro\0ot", 5); },
       {"User must not contain control characters"}},
      {"C1 control in the host", [](FormValues& f) { f.host = "a\xC2\x85" "b"; },
       {"Host must not contain control characters"}},
      {"DEL in the host", [](FormValues& f) { f.host = "a\x7F"; }, {"Host must not contain control characters"}},
      {"non-ASCII text is no control", [](FormValues& f) { f.host = "h\xC3\xA9te"; f.user = "\xC2\xA0x"; }, {}},
      {"a name may hold a tab", [](FormValues& f) { f.name = "A\tB"; }, {}},
      {"both problems, in field order",
       [&](FormValues& f) {
         // A tab is allowed in a name but not in a host, so the two fields fail for different
         // reasons here.
         f.name = too_long;
         f.host = "a\tb";
       },
       {"Name is too long: at most 65536 bytes", "Host must not contain control characters"}},
  };
  for (const Case& c : cases) {
    FormValues form = ssh_form();
    c.change(form);
    EXPECT_EQ(validate_form(form), c.messages) << c.why;
  }
  // The lookup works from the message text alone, so a reworded message in validate_form has to
  // stay recognisable to message_field. A user problem lands on Form, as the authentication
  // messages do.
  EXPECT_EQ(message_field("Name is too long: at most 65536 bytes"), FormField::Name);
  EXPECT_EQ(message_field("Host must not contain control characters"), FormField::Host);
  EXPECT_EQ(message_field("User must not contain control characters"), FormField::Form);
}

TEST(ValidateForm, EachMessageBelongsToItsField) {
  struct Case {
    std::string message;
    FormField field;
  };
  // The endpoint id message belongs to Host although its text speaks of a device node.
  // Authentication messages concern the combination of kind and method, so they go to Form.
  const Case cases[] = {
      {"Name is required", FormField::Name},
      {"Host is required", FormField::Host},
      {"Varn device node must be an exact certified endpoint id.", FormField::Host},
      {kPortMessage, FormField::Port},
      {"VNC profiles support password authentication only.", FormField::Form},
      {"Varn device profiles must use Varn device identity.", FormField::Form},
      {"SSH profiles support password or public-key authentication.", FormField::Form},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_field(c.message), c.field) << c.message;
  }
}

TEST(ProfileFromForm, TrimsAndAppliesThePerKindRules) {
  const auto id = varn_base::Uuid::generate_v4();
  // Every text carries surrounding spaces, and the port also a plus sign, so " +2222 " must come
  // out as 2222.
  FormValues form{.name = "  Box ",
                  .host = " example.org ",
                  .port = " +2222 ",
                  .user = " admin ",
                  .group = " lab ",
                  .auth = AuthMethod::PublicKey,
                  .kind = ConnectionKind::Ssh};
  const ConnectionProfile ssh = profile_from_form(form, id);
  // Comparing the whole profile also pins what the form does not supply: not a favourite, last
  // used "Never", presence Unknown. The extra parentheses keep the macro from splitting the braced
  // initializer at its commas.
  EXPECT_EQ(ssh, (ConnectionProfile{.id = id,
                                    .name = "Box",
                                    .host = "example.org",
                                    .port = 2222,
                                    .user = "admin",
                                    .kind = ConnectionKind::Ssh,
                                    .auth = AuthMethod::PublicKey,
                                    .group = "lab",
                                    .favorite = false,
                                    .last_used = "Never",
                                    .presence = Presence::Unknown}));

  // The same form is changed step by step from here on, so " admin " and " +2222 " are still in
  // it. The empty user for VNC is therefore the result of a rule, not of missing input.
  form.kind = ConnectionKind::Vnc;
  form.auth = AuthMethod::Password;
  EXPECT_EQ(profile_from_form(form, id).user, "") << "VNC drops a typed user";
  form.kind = ConnectionKind::Rdp;
  EXPECT_EQ(profile_from_form(form, id).user, "admin");

  form.kind = ConnectionKind::Varn;
  form.auth = AuthMethod::DeviceIdentity;
  form.host = kEndpoint;
  const ConnectionProfile varn = profile_from_form(form, id);
  // The form's port text would still parse as 2222; for Varn it is dropped in favour of 0, and the
  // user is dropped too.
  EXPECT_EQ(varn.port, 0);
  EXPECT_EQ(varn.user, "");

  form.kind = ConnectionKind::Vnc;
  // validate_form reports an empty port as a problem, yet profile_from_form builds a profile
  // regardless. A caller that wants the message has to validate first, or the default silently
  // replaces what was typed.
  form.port = "";
  EXPECT_EQ(profile_from_form(form, id).port, 5900) << "an unparsable port falls back to the kind's default";
}

TEST(CheckTarget, AuthenticationFirstThenTheEndpointId) {
  EXPECT_EQ(check_target(ConnectionKind::Ssh, "h", AuthMethod::PublicKey), std::nullopt);
  // Both the host and the method are wrong here, and only the authentication message comes back,
  // which fixes the order of the two checks.
  EXPECT_EQ(check_target(ConnectionKind::Varn, "abc", AuthMethod::Password),
            "Varn device profiles must use Varn device identity.");
  EXPECT_EQ(check_target(ConnectionKind::Varn, "abc", AuthMethod::DeviceIdentity),
            "Varn device node must be an exact certified endpoint id.");
  // A blank host passes the endpoint check; validate_form reports that case as "Host is required".
  EXPECT_EQ(check_target(ConnectionKind::Varn, " ", AuthMethod::DeviceIdentity), std::nullopt);
  EXPECT_EQ(check_target(ConnectionKind::Ssh, "abc", AuthMethod::Password), std::nullopt)
      << "only Varn hosts are endpoint ids";
}

}  // namespace
}  // namespace remote::doc
