#pragma once
// Opens a TCP connection the way every session does: resolve the name, then try each address
// in turn until one accepts, so a name that resolves to ::1 and 127.0.0.1 still reaches a
// server listening on only one of them. The lookup and each attempt wait through the session's
// watch, so a dropped handle or a setup limit ends either, and no thread is left behind. The
// socket is non-blocking and close-on-exec.
#include <cstdint>
#include <expected>
#include <string>

#include "platform/base/connection_watch.hpp"
#include "platform/base/resolver.hpp"
#include "platform/base/unique_fd.hpp"

namespace varn_base {

struct TcpConnectError {
  enum class Kind {
    no_address,  // the name resolved to nothing; `text` is the resolver's, if it said why
    resolver,    // name resolution failed; `text` is the resolver's
    system,      // the last attempt failed; `error_number` and `text` say why
    stopped,     // the watch ended the wait (resolving or connecting); `stopped` says why
  };
  Kind kind = Kind::system;
  int error_number = 0;
  std::string text;
  WaitEnd stopped = WaitEnd::system;
};

// Resolves with the system's resolver configuration, read afresh for every connect.
std::expected<UniqueFd, TcpConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                                     ConnectionWatch& watch);
std::expected<UniqueFd, TcpConnectError> connect_tcp(const std::string& host, std::uint16_t port,
                                                     ConnectionWatch& watch, const NameResolver& resolver);

}  // namespace varn_base
