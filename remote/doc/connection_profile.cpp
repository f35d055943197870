/*
 * Translates the three enumerations to and from their texts through constant tables, one row per
 * enumerator. Going from value to text, the enumerator's number is the row index; going from text
 * to value, find_by scans one column for an exact match. Readers of document text fall back to a
 * default, while readers of JSON names and option ids return nullopt, so their callers can tell
 * unknown input apart.
 */
#include "remote/doc/connection_profile.hpp"

#include <algorithm>

#include "platform/base/text.hpp"

namespace remote::doc {
namespace {

struct KindTraits {
  ConnectionKind kind;
  std::string_view json_name;
  std::string_view document_text;
  std::string_view short_label;
  std::string_view long_label;
  std::uint16_t default_port;
  std::span<const AuthMethod> allowed_auth;
};

// allowed_auth returns spans over these arrays, so they must keep static storage. Putting another
// method first would change the kind's default.
constexpr AuthMethod kSshAuth[] = {AuthMethod::Password, AuthMethod::PublicKey};
constexpr AuthMethod kPasswordOnly[] = {AuthMethod::Password};
constexpr AuthMethod kDeviceIdentityOnly[] = {AuthMethod::DeviceIdentity};

// Rows must follow the declaration order of ConnectionKind, because traits() indexes by the
// enumerator's number: Rdp is 2 and has to find the third row, with port 3389. A new kind needs
// its row at the matching position.
constexpr KindTraits kKinds[] = {
    {ConnectionKind::Ssh, "Ssh", "SSH", "SSH", "SSH", 22, kSshAuth},
    {ConnectionKind::Vnc, "Vnc", "VNC", "VNC", "VNC", 5900, kPasswordOnly},
    {ConnectionKind::Rdp, "Rdp", "RDP", "RDP", "RDP", 3389, kPasswordOnly},
    {ConnectionKind::Varn, "Varn", "Varn", "Varn", "Varn device", 0, kDeviceIdentityOnly},
};

struct AuthTraits {
  AuthMethod method;
  std::string_view json_name;
  std::string_view document_text;
  std::string_view option_id;
};

constexpr AuthTraits kAuthMethods[] = {
    {AuthMethod::Password, "Password", "Password", "password"},
    {AuthMethod::PublicKey, "PublicKey", "Public key", "public-key"},
    {AuthMethod::DeviceIdentity, "DeviceIdentity", "Device identity", "device-identity"},
};

// Same order rule as the other tables: presence_text indexes by number, so Unknown, which is 2,
// must stay third.
constexpr std::pair<Presence, std::string_view> kPresences[] = {
    {Presence::Online, "online"},
    {Presence::Offline, "offline"},
    {Presence::Unknown, "unknown"},
};

const KindTraits& traits(ConnectionKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}
const AuthTraits& traits(AuthMethod method) {
  return kAuthMethods[static_cast<std::size_t>(method)];
}

// Returns a pointer into the table, or nullptr when no row matches. The field is a pointer to
// member that std::ranges::find applies to each row as a projection, so one template serves every
// column.
template <class Table, class Field>
auto find_by(const Table& table, Field field, std::string_view value)
    -> const std::ranges::range_value_t<Table>* {
  auto it = std::ranges::find(table, value, field);
  return it == std::ranges::end(table) ? nullptr : &*it;
}

}  // namespace

// Expects the document text, not the JSON name: "RDP" gives Rdp, but "Rdp" matches no row and
// gives Ssh.
ConnectionKind kind_from_text(std::string_view document_text) {
  const auto* found = find_by(kKinds, &KindTraits::document_text, document_text);
  return found != nullptr ? found->kind : ConnectionKind::Ssh;
}
std::string_view kind_text(ConnectionKind kind) {
  return traits(kind).document_text;
}
std::string_view kind_short_label(ConnectionKind kind) {
  return traits(kind).short_label;
}
std::string_view kind_long_label(ConnectionKind kind) {
  return traits(kind).long_label;
}
std::string_view kind_json_name(ConnectionKind kind) {
  return traits(kind).json_name;
}
std::optional<ConnectionKind> kind_from_json_name(std::string_view name) {
  const auto* found = find_by(kKinds, &KindTraits::json_name, name);
  return found != nullptr ? std::optional(found->kind) : std::nullopt;
}
std::uint16_t default_port(ConnectionKind kind) {
  return traits(kind).default_port;
}
std::span<const AuthMethod> allowed_auth(ConnectionKind kind) {
  return traits(kind).allowed_auth;
}

AuthMethod auth_from_text(std::string_view document_text) {
  const auto* found = find_by(kAuthMethods, &AuthTraits::document_text, document_text);
  return found != nullptr ? found->method : AuthMethod::Password;
}
std::string_view auth_text(AuthMethod method) {
  return traits(method).document_text;
}
std::string_view auth_json_name(AuthMethod method) {
  return traits(method).json_name;
}
std::optional<AuthMethod> auth_from_json_name(std::string_view name) {
  const auto* found = find_by(kAuthMethods, &AuthTraits::json_name, name);
  return found != nullptr ? std::optional(found->method) : std::nullopt;
}
std::string_view auth_option_id(AuthMethod method) {
  return traits(method).option_id;
}
std::optional<AuthMethod> auth_from_option_id(std::string_view option_id) {
  const auto* found = find_by(kAuthMethods, &AuthTraits::option_id, option_id);
  return found != nullptr ? std::optional(found->method) : std::nullopt;
}

Presence presence_from_text(std::string_view text) {
  const auto* found = find_by(kPresences, &std::pair<Presence, std::string_view>::second, text);
  return found != nullptr ? found->first : Presence::Unknown;
}
std::string_view presence_text(Presence presence) {
  return kPresences[static_cast<std::size_t>(presence)].second;
}

// Trimming only decides whether the name is blank; a name that is used keeps its surrounding
// spaces. With a blank name and an empty host the label is empty.
std::string display_label(const ConnectionProfile& profile) {
  return varn_base::text::trim(profile.name).empty() ? profile.host : profile.name;
}

}  // namespace remote::doc
