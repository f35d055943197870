#pragma once
// The JSON form of known-hosts.json: {"entries": [{"host", "port", "identity": {"algorithm",
// "fingerprint"}}]}, two-space indentation, no trailing newline. Reading requires every
// member, ignores unknown ones and rejects anything but white space after the object.
#include <expected>
#include <string>
#include <string_view>

#include "remote/ssh/known_hosts.hpp"

namespace remote::ssh {

std::expected<KnownHosts, std::string> parse_known_hosts(std::string_view text);
std::expected<std::string, std::string> render_known_hosts(const KnownHosts& store);

}  // namespace remote::ssh
