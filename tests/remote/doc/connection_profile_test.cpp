/*
 * Pins the text forms, default ports and permitted authentication of connection profiles as
 * literal tables, so a changed spelling or number fails here first. The kind and authentication
 * tables are walked in both directions, value to text and text to value. Further loops feed
 * unlisted spellings to the lenient document readers, which fall back to a fixed value, whereas
 * the JSON readers return nullopt. The last test covers which profile field becomes the visible
 * label.
 */
#include "remote/doc/connection_profile.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace remote::doc {
namespace {

TEST(ConnectionKind, EveryTextFormPortAndAllowedAuthentication) {
  struct Row {
    ConnectionKind kind;
    std::string_view json, document, short_label, long_label;
    std::uint16_t port;
    std::vector<AuthMethod> auth;
  };
  const Row rows[] = {
      {ConnectionKind::Ssh, "Ssh", "SSH", "SSH", "SSH", 22, {AuthMethod::Password, AuthMethod::PublicKey}},
      {ConnectionKind::Vnc, "Vnc", "VNC", "VNC", "VNC", 5900, {AuthMethod::Password}},
      {ConnectionKind::Rdp, "Rdp", "RDP", "RDP", "RDP", 3389, {AuthMethod::Password}},
      {ConnectionKind::Varn, "Varn", "Varn", "Varn", "Varn device", 0, {AuthMethod::DeviceIdentity}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    EXPECT_EQ(kind_json_name(row.kind), row.json);
    EXPECT_EQ(kind_from_json_name(row.json), row.kind);
    EXPECT_EQ(kind_text(row.kind), row.document);
    EXPECT_EQ(kind_from_text(row.document), row.kind);
    EXPECT_EQ(kind_short_label(row.kind), row.short_label);
    EXPECT_EQ(kind_long_label(row.kind), row.long_label);
    EXPECT_EQ(default_port(row.kind), row.port);
    // Copied into a vector so the comparison covers order as well as content: SSH has to list
    // Password before PublicKey. The begin and end iterators come from two separate calls, so both
    // calls must refer to the same underlying storage.
    EXPECT_EQ(std::vector<AuthMethod>(allowed_auth(row.kind).begin(), allowed_auth(row.kind).end()),
              row.auth);
  }
}

TEST(ConnectionKind, UnknownDocumentTextReadsAsSshAndComparisonIsExact) {
  // A difference in case or one leading space is enough to miss: "varn" is not "Varn", and " VNC"
  // is not trimmed.
  for (const char* text : {"", "ssh", "vnc", "rdp", "varn", "VARN", " VNC", "Telnet"}) {
    EXPECT_EQ(kind_from_text(text), ConnectionKind::Ssh) << text;
  }
  // The JSON form is "Ssh", so even the document form "SSH" is refused, with nullopt instead of
  // the Ssh fallback.
  EXPECT_EQ(kind_from_json_name("ssh"), std::nullopt);
  EXPECT_EQ(kind_from_json_name("SSH"), std::nullopt);
}

TEST(AuthMethod, EveryTextFormAndTheFallbackToPassword) {
  struct Row {
    AuthMethod method;
    std::string_view json, document, option;
  };
  const Row rows[] = {
      {AuthMethod::Password, "Password", "Password", "password"},
      {AuthMethod::PublicKey, "PublicKey", "Public key", "public-key"},
      {AuthMethod::DeviceIdentity, "DeviceIdentity", "Device identity", "device-identity"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(auth_json_name(row.method), row.json);
    EXPECT_EQ(auth_from_json_name(row.json), row.method);
    EXPECT_EQ(auth_text(row.method), row.document);
    EXPECT_EQ(auth_from_text(row.document), row.method);
    EXPECT_EQ(auth_option_id(row.method), row.option);
    EXPECT_EQ(auth_from_option_id(row.option), row.method);
  }
  // "PublicKey" is the valid JSON name, yet it reads as Password here because the document form is
  // "Public key".
  for (const char* text : {"", "public key", "PublicKey", "Device Identity", "key"}) {
    EXPECT_EQ(auth_from_text(text), AuthMethod::Password) << text;
  }
  EXPECT_EQ(auth_from_json_name("Public key"), std::nullopt);
}

TEST(Presence, TextsAndTheFallbackToUnknown) {
  EXPECT_EQ(presence_from_text("online"), Presence::Online);
  EXPECT_EQ(presence_from_text("offline"), Presence::Offline);
  EXPECT_EQ(presence_from_text("unknown"), Presence::Unknown);
  for (const char* text : {"", "Online", "away"}) {
    EXPECT_EQ(presence_from_text(text), Presence::Unknown) << text;
  }
  EXPECT_EQ(presence_text(Presence::Online), "online");
  EXPECT_EQ(presence_text(Presence::Offline), "offline");
  EXPECT_EQ(presence_text(Presence::Unknown), "unknown");
}

TEST(DisplayLabel, NameUnlessBlankThenHost) {
  ConnectionProfile profile;
  profile.host = "10.0.0.1";
  profile.name = "Build Box";
  EXPECT_EQ(display_label(profile), "Build Box");
  // Spaces and tabs alone count as blank, so the host takes over.
  profile.name = " \t ";
  EXPECT_EQ(display_label(profile), "10.0.0.1");
  profile.name = " padded ";
  EXPECT_EQ(display_label(profile), " padded ") << "the name is shown as entered";
}

}  // namespace
}  // namespace remote::doc
