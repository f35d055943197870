/*
 * Checks the JSON form of remote actions and operations in both directions, and the labels and
 * kinds derived from them. Encoding is compared with exact strings, so a change in member order or
 * spacing fails here. Decoding accepts any layout but is strict about variant names, field types
 * and lengths, and reports failures as messages in which the tests look for a fragment. A separate
 * layer pairs operation JSON with a type name, which decides whether a payload is decoded.
 */
#include "remote/actions/action_json.hpp"

#include <gtest/gtest.h>

#include "remote/actions/action_context.hpp"
#include "remote/actions/encoding.hpp"

namespace remote::actions {
namespace {

const varn_base::Uuid kId = *varn_base::Uuid::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff");
// Must spell the same id as kId: the expected JSON is built from this text and the values from
// kId, so change both together.
const std::string kIdText = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0ff";

TEST(RemoteActionJson, EncodesCompactWithMembersInDeclarationOrder) {
  // Each case is checked both ways, so a field that is encoded but not read back also fails. The
  // quotes in the second name must come out escaped.
  const std::pair<RemoteAction, std::string> cases[] = {
      {SetFavorite{kId, true}, R"({"SetFavorite":{"id":")" + kIdText + R"(","favorite":true}})"},
      {RenameConnection{kId, "Box \"1\""},
       R"({"RenameConnection":{"id":")" + kIdText + R"(","name":"Box \"1\""}})"},
      {DeleteConnection{kId}, R"({"DeleteConnection":{"id":")" + kIdText + R"("}})"},
      {UpsertConnection{kId, "Box", "example.org", 2222, "me", doc::ConnectionKind::Varn,
                        doc::AuthMethod::DeviceIdentity, "lab"},
       R"({"UpsertConnection":{"id":")" + kIdText +
           R"(","name":"Box","host":"example.org","port":2222,"user":"me","kind":"Varn","auth":"DeviceIdentity","group":"lab"}})"},
  };
  for (const auto& [action, json] : cases) {
    EXPECT_EQ(action_to_json(action).value(), json);
    EXPECT_EQ(action_from_json(json).value(), action) << json;
  }
}

TEST(RemoteOperationJson, UnitVariantsAreBareStringsAndEveryVariantRoundTrips) {
  // A variant without fields is a bare string; one with fields is an object whose single member is
  // named after the variant. In the SendText case the value holds a real newline, while the raw
  // string expects the two characters of its JSON escape.
  const std::pair<RemoteOperation, std::string> cases[] = {
      {ShowConnections{}, R"("ShowConnections")"},
      {NewConnectionForm{}, R"("NewConnectionForm")"},
      {EditConnection{kId}, R"({"EditConnection":{"connection_id":")" + kIdText + R"("}})"},
      {Connect{kId}, R"({"Connect":{"connection_id":")" + kIdText + R"("}})"},
      {Disconnect{kId}, R"({"Disconnect":{"connection_id":")" + kIdText + R"("}})"},
      {SendText{kId, "ls -l\n"}, R"({"SendText":{"connection_id":")" + kIdText + R"(","text":"ls -l\n"}})"},
      {TrustSshHostKey{kId, {"ssh-ed25519", "SHA256:abc"}},
       R"({"TrustSshHostKey":{"connection_id":")" + kIdText +
           R"(","observed":{"algorithm":"ssh-ed25519","fingerprint":"SHA256:abc"}}})"},
      {ForgetSshHostKey{kId}, R"({"ForgetSshHostKey":{"connection_id":")" + kIdText + R"("}})"},
  };
  for (const auto& [operation, json] : cases) {
    EXPECT_EQ(operation_to_json(operation).value(), json);
    EXPECT_EQ(operation_from_json(json).value(), operation) << json;
    // The envelope carries the same JSON under the type name that decode_operation matches.
    EXPECT_EQ(encode_operation(operation), (varn_actions::EncodedAction{"remote.operation", json}));
  }
}

TEST(RemoteOperationJson, DecodingAcceptsAnyLayoutAndIgnoresUnknownMembers) {
  EXPECT_EQ(operation_from_json(" {\n  \"Connect\" : { \"extra\": [1, 2], \"connection_id\" : \"" + kIdText +
                                "\" }\n}\n")
                .value(),
            RemoteOperation(Connect{kId}));
  // A variant without fields may also be written as an object, provided its value is null; the
  // rejection cases below refuse one with members.
  EXPECT_EQ(operation_from_json(R"({"ShowConnections":null})").value(), RemoteOperation(ShowConnections{}));
}

TEST(RemoteOperationJson, DecodingRejectsWhatIsNotAnOperation) {
  // The second text is only a piece of the message, so the wording around it may change. An id
  // without hyphens is refused although its 32 digits are those of kId. Variants with fields need
  // an object, and an object must name exactly one variant.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"Connect":{}})", "missing field `connection_id`"},
      {R"({"SendText":{"connection_id":")" + kIdText + R"("}})", "missing field `text`"},
      {R"({"Connect":{"connection_id":"not-a-uuid"}})", "connection_id"},
      {R"({"Connect":{"connection_id":42}})", "connection_id"},
      {R"({"Connect":{"connection_id":"0f1e2d3c4b5a49788695a4b3c2d1e0ff"}})", "connection_id"},
      {R"({"TrustSshHostKey":{"connection_id":")" + kIdText + R"(","observed":{"algorithm":"x"}}})",
       "missing field `fingerprint`"},
      {R"({"Teleport":{"connection_id":")" + kIdText + R"("}})", "unknown variant `Teleport`"},
      {R"("Teleport")", "unknown variant `Teleport`"},
      {R"("Connect")", "needs an object"},
      {R"({"Connect":[]})", "needs an object"},
      {R"({"ShowConnections":{"x":1}})", "has no fields"},
      {R"({"ShowConnections":null,"NewConnectionForm":null})", "one member"},
      {R"([])", "one member"},
      {R"({"Connect":)", "parse error"},
      {R"("ShowConnections" trailing)", "parse error"},
      {"", "parse error"},
  };
  for (const auto& [json, fragment] : cases) {
    auto decoded = operation_from_json(json);
    // Stops the test at the first input that is wrongly accepted, because there would be no error
    // to read below.
    ASSERT_FALSE(decoded) << json;
    EXPECT_NE(decoded.error().find(fragment), std::string::npos) << json << " → " << decoded.error();
  }
}

TEST(RemoteActionJson, DecodingChecksEveryFieldType) {
  // The arguments are pasted in as raw JSON, so the caller supplies any quotes. That lets a case
  // pass the port as a number or as a string.
  auto upsert = [](std::string port, std::string kind, std::string auth) {
    return R"({"UpsertConnection":{"id":")" + kIdText + R"(","name":"n","host":"h","port":)" + port +
           R"(,"user":"u","kind":)" + kind + R"(,"auth":)" + auth + R"(,"group":"g"}})";
  };
  // The two ports are the ends of the 16-bit range; the decoder accepts 0 as well.
  EXPECT_TRUE(action_from_json(upsert("65535", R"("Ssh")", R"("PublicKey")")));
  EXPECT_TRUE(action_from_json(upsert("0", R"("Rdp")", R"("Password")")));
  // Each entry has one bad field, so a failure points at one check. The ports are one past the
  // range, negative, fractional and quoted; kind and auth must match the exact spelling, including
  // case.
  const std::string bad[] = {
      upsert("65536", R"("Ssh")", R"("Password")"),
      upsert("-1", R"("Ssh")", R"("Password")"),
      upsert("22.5", R"("Ssh")", R"("Password")"),
      upsert(R"("22")", R"("Ssh")", R"("Password")"),
      upsert("22", R"("SSH")", R"("Password")"),
      upsert("22", R"("Ssh")", R"("Public key")"),
      R"({"SetFavorite":{"id":")" + kIdText + R"(","favorite":"yes"}})",
      R"({"SetFavorite":{"favorite":true,"id":null}})",
  };
  for (const auto& json : bad) {
    EXPECT_FALSE(action_from_json(json)) << json;
  }
}

// A host "a\u0000b" would reach the resolver and libssh as "a" while the pinned host compares
// the whole text; an escape in a user name would reach the terminal. Texts are bounded, so a
// caller cannot make the document hold megabytes.
TEST(RemoteActionJson, HostsAndUsersHoldNoControlCharactersAndTextsAreBounded) {
  // Here the arguments go between quotes, unlike in the test above. The doubled backslashes leave
  // JSON escapes in the text, so a control character appears only after parsing and the check has
  // to work on the decoded value.
  const auto upsert = [](const std::string& name, const std::string& host, const std::string& user) {
    return R"({"UpsertConnection":{"id":")" + kIdText + R"(","name":")" + name + R"(","host":")" + host +
           R"(","port":22,"user":")" + user + R"(","kind":"Ssh","auth":"Password","group":""}})";
  };
  // The limit is inclusive and counts bytes: 65536 pass and 65537 fail.
  const std::string longest(65536, 'n'), too_long(65537, 'n');
  struct Case {
    const char* name;
    std::string json;
    const char* error_part;  // nullptr: decodes
  };
  // The no-break space U+00A0 is accepted while U+0085 is refused, since C1 controls end at
  // U+009F. The last case puts 3 MiB into an unknown member, which is otherwise ignored, so it
  // shows that the payload as a whole is bounded and not just its known fields.
  const Case cases[] = {
      {"plain", upsert("Box", "example.org", "me"), nullptr},
      {"non-ASCII host and a no-break space", upsert("Box", "h\\u00f4te\\u00a0x.example", "m\\u00e9"),
       nullptr},
      {"NUL in the host", upsert("Box", "a\\u0000b", "me"),
       "`host` in UpsertConnection: expected a string without"},
      {"escape in the user", upsert("Box", "h", "me\\u001b[31m"), "`user`"},
      {"newline in the host", upsert("Box", "h\\nx", "me"), "`host`"},
      {"DEL in the user", upsert("Box", "h", "me\\u007f"), "`user`"},
      {"C1 control in the host", upsert("Box", "h\\u0085", "me"), "`host`"},
      {"the longest name", upsert(longest, "h", "me"), nullptr},
      {"a name one byte longer", upsert(too_long, "h", "me"),
       "`name` in UpsertConnection: expected a string of at most 65536 bytes"},
      {"a host one byte longer", upsert("Box", too_long, "me"), "`host`"},
      {"a rename one byte longer",
       R"({"RenameConnection":{"id":")" + kIdText + R"(","name":")" + too_long + R"("}})", "`name`"},
      {"a payload past its bound",
       R"({"DeleteConnection":{"id":")" + kIdText + R"(","x":")" + std::string(3 << 20, 'x') + R"("}})",
       "at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = action_from_json(c.json);
    if (c.error_part == nullptr) {
      EXPECT_TRUE(decoded.has_value()) << decoded.error();
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_NE(decoded.error().find(c.error_part), std::string::npos) << decoded.error();
    }
  }
  const auto accented = action_from_json(upsert("Box", "h\\u00f4te", "me"));
  ASSERT_TRUE(accented.has_value());
  // The escape is decoded to UTF-8: U+00F4 becomes the two bytes C3 B4.
  EXPECT_EQ(std::get<UpsertConnection>(*accented).host, "h\xC3\xB4te");

  const auto send = [](const std::string& text) {
    return R"({"SendText":{"connection_id":")" + kIdText + R"(","text":")" + text + R"("}})";
  };
  // Operation texts share the byte limit, but SendText takes the control characters that a host or
  // user may not hold.
  EXPECT_TRUE(operation_from_json(send(longest)).has_value());
  EXPECT_TRUE(operation_from_json(send("ls\\u0000\\u001b")).has_value())
      << "text for a terminal may hold controls";
  const auto long_send = operation_from_json(send(too_long));
  ASSERT_FALSE(long_send.has_value());
  EXPECT_NE(long_send.error().find("`text`"), std::string::npos) << long_send.error();
  // The limit also reaches into the nested object, and the error names the inner field.
  const auto long_fingerprint =
      operation_from_json(R"({"TrustSshHostKey":{"connection_id":")" + kIdText +
                          R"(","observed":{"algorithm":"a","fingerprint":")" + too_long + R"("}}})");
  ASSERT_FALSE(long_fingerprint.has_value());
  EXPECT_NE(long_fingerprint.error().find("`fingerprint`"), std::string::npos) << long_fingerprint.error();
}

TEST(DecodeOperation, OnlyHandlesItsOwnTypeName) {
  // The outer result is empty when the type name belongs to someone else, before the valid payload
  // matters. The name must match in full: a longer one with the same beginning is refused.
  EXPECT_FALSE(decode_operation("remote.action", R"("ShowConnections")").has_value());
  EXPECT_FALSE(decode_operation("remote.operation.v2", R"("ShowConnections")").has_value());
  EXPECT_EQ(decode_operation("remote.operation", R"("ShowConnections")")->value(),
            RemoteOperation(ShowConnections{}));
  // The name matches, so the outer result is present and holds a decoding error. A caller can thus
  // tell a foreign payload from a malformed one.
  EXPECT_FALSE(decode_operation("remote.operation", "")->has_value());
}

TEST(ActionLabel, HumanisedVariantNameOrUpdate) {
  // The label comes from the variant name alone, split at its capitals with later words in lower
  // case; field values play no part.
  EXPECT_EQ(action_label(UpsertConnection{kId}), "Upsert connection");
  EXPECT_EQ(action_label(RenameConnection{kId, "x"}), "Rename connection");
  EXPECT_EQ(action_label(SetFavorite{kId, true}), "Set favorite");
  EXPECT_EQ(action_label(DeleteConnection{kId}), "Delete connection");
  // None of these yields a single variant name: an array, a number, an object with no member or
  // with two, and text that does not parse. The label falls back instead of failing.
  for (const char* json : {"[]", "42", "{}", R"({"a":1,"b":2})", "not json"}) {
    EXPECT_EQ(label_for_json(json), "Update") << json;
  }
  EXPECT_EQ(label_for_json(R"("NewConnectionForm")"), "New connection form");
  const auto context = action_context(SetFavorite{kId, false});
  EXPECT_EQ(context.application_id, "io.varn.Remote");
  EXPECT_EQ(context.application_name, "Remote");
  EXPECT_EQ(context.label, "Set favorite");
}

TEST(OperationKind, NavigationIsViewSessionWorkIsBackground) {
  using varn_actions::resource::OperationKind;
  EXPECT_EQ(operation_kind(ShowConnections{}), OperationKind::View);
  EXPECT_EQ(operation_kind(NewConnectionForm{}), OperationKind::View);
  EXPECT_EQ(operation_kind(EditConnection{kId}), OperationKind::View);
  // The list type is spelled out because the elements are different structs, from which no common
  // type could be deduced. Each is converted to RemoteOperation, and the list lives until the loop
  // ends.
  for (const RemoteOperation& background :
       std::initializer_list<RemoteOperation>{Connect{kId}, Disconnect{kId}, SendText{kId, ""},
                                              TrustSshHostKey{kId, {}}, ForgetSshHostKey{kId}}) {
    EXPECT_EQ(operation_kind(background), OperationKind::Background);
  }
  // Pins the numeric values, so reordering the enumerators fails here even though the comparisons
  // by name above would still pass.
  EXPECT_EQ(static_cast<int>(OperationKind::Background), 1);
  EXPECT_EQ(static_cast<int>(OperationKind::View), 2);
}

}  // namespace
}  // namespace remote::actions
