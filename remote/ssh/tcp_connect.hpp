#pragma once
// Opens the TCP connection of an SSH session: resolves the host and tries every address in
// turn until one accepts, so a name that resolves to ::1 and 127.0.0.1 still reaches a server
// listening on only one of them. libssh gets the connected socket.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/base/unique_fd.hpp"

namespace remote::ssh {

// Each attempt waits at most `attempt_timeout` for the peer to answer. The error is the last
// attempt's, or "could not resolve to any address" when the name yields none.
std::expected<varn_base::UniqueFd, std::string> connect_tcp(const std::string& host, std::uint16_t port,
                                                            std::chrono::milliseconds attempt_timeout);

}  // namespace remote::ssh
