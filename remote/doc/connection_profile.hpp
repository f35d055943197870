#pragma once
// A saved connection ("profile") and its three small enumerations with every text form they
// take: JSON variant names, document texts, on-screen labels and form option identifiers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/uuid.hpp"

namespace remote::doc {

enum class ConnectionKind { Ssh, Vnc, Rdp, Varn };
enum class AuthMethod { Password, PublicKey, DeviceIdentity };
enum class Presence { Online, Offline, Unknown };

inline constexpr ConnectionKind kAllKinds[] = {ConnectionKind::Ssh, ConnectionKind::Vnc, ConnectionKind::Rdp,
                                               ConnectionKind::Varn};
inline constexpr AuthMethod kAllAuthMethods[] = {AuthMethod::Password, AuthMethod::PublicKey,
                                                 AuthMethod::DeviceIdentity};

struct ConnectionProfile {
  varn_base::Uuid id{};
  std::string name{};
  std::string host{};  // for a Varn device, its endpoint id
  std::uint16_t port = 0;
  std::string user{};
  ConnectionKind kind = ConnectionKind::Ssh;
  AuthMethod auth = AuthMethod::Password;
  std::string group{};
  bool favorite = false;
  std::string last_used{};  // "Never", "just now", "12m ago", ...
  Presence presence = Presence::Unknown;

  friend bool operator==(const ConnectionProfile&, const ConnectionProfile&) = default;
};

// Kind texts. Reading document text is exact and case-sensitive; anything unknown is Ssh.
ConnectionKind kind_from_text(std::string_view document_text);
std::string_view kind_text(ConnectionKind kind);
std::string_view kind_short_label(ConnectionKind kind);
std::string_view kind_long_label(ConnectionKind kind);
std::string_view kind_json_name(ConnectionKind kind);
std::optional<ConnectionKind> kind_from_json_name(std::string_view name);

// The kind's port; 0 for a Varn device, which has none.
std::uint16_t default_port(ConnectionKind kind);
// The authentication methods a kind supports; the first is its default.
std::span<const AuthMethod> allowed_auth(ConnectionKind kind);

// Authentication texts. The document text is also the display label; anything unknown reads
// as Password.
AuthMethod auth_from_text(std::string_view document_text);
std::string_view auth_text(AuthMethod method);
std::string_view auth_json_name(AuthMethod method);
std::optional<AuthMethod> auth_from_json_name(std::string_view name);
std::string_view auth_option_id(AuthMethod method);
std::optional<AuthMethod> auth_from_option_id(std::string_view option_id);

// Presence texts; anything unknown reads as Unknown.
Presence presence_from_text(std::string_view text);
std::string_view presence_text(Presence presence);

// The single label of a profile: its name unless that is blank, then its host.
std::string display_label(const ConnectionProfile& profile);

}  // namespace remote::doc
