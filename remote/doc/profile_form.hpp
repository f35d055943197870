#pragma once
// Building a profile from the connection form: validation messages in their fixed order, the
// field each message belongs to, and the target check shared with readiness.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/doc/connection_profile.hpp"

namespace remote::doc {

struct FormValues {
  std::string name{};
  std::string host{};
  std::string port{};  // as typed
  std::string user{};
  std::string group{};
  AuthMethod auth = AuthMethod::Password;
  ConnectionKind kind = ConnectionKind::Ssh;
};

enum class FormField { Name, Host, Port, Form };

// Every text of a profile is at most this many bytes: names and hosts are short, and no caller
// may make the document hold (and every replica copy) megabytes.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

// C0 controls, DEL and C1 controls (U+0080 to U+009F, two bytes in UTF-8). A host or user name
// holding one would reach the resolver and libssh cut short at a NUL, or the terminal as an
// escape, while the text compared elsewhere is the whole one.
bool has_control_character(std::string_view text);

// The trimmed text as a TCP port: decimal digits with an optional leading "+", 1 to 65535.
std::optional<std::uint16_t> parse_port(std::string_view text);

// A message when the authentication does not suit the kind, or a Varn host is not an
// endpoint id; nothing when the target is acceptable.
std::optional<std::string> check_target(ConnectionKind kind, std::string_view host, AuthMethod auth);

// Every problem with the form, in display order; empty means valid.
std::vector<std::string> validate_form(const FormValues& form);

// Which form field shows a message from validate_form.
FormField message_field(std::string_view message);

// Only for values that validate. Keeps nothing of an existing profile: callers that replace
// one carry over its favourite flag, presence and last-used text.
ConnectionProfile profile_from_form(const FormValues& form, const varn_base::Uuid& id);

}  // namespace remote::doc
