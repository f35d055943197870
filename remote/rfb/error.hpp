#pragma once
// Every RFB failure is a value with a category (what kind of thing went wrong, which decides the
// session's final status) and a short text (what the user reads).
#include <expected>
#include <string>

#include "platform/base/connection_watch.hpp"

namespace remote::rfb {

enum class ErrorKind {
  invalid_data,        // malformed or over-limit server data
  unsupported,         // no acceptable security type
  permission_denied,   // the server refused us
  unexpected_end,      // the peer closed the stream in the middle of a read
  timed_out,           // a wait expired (read wait, or the system timed a connect out)
  connection_refused,  // the TCP connect was refused
  system,              // any other socket error
  setup_limit,         // the connection was not set up within our own time limits
  cancelled,           // the session handle was dropped: the thread ends without a status
};

struct Error {
  ErrorKind kind = ErrorKind::system;
  std::string message;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error{kind, std::move(message)});
}

inline std::unexpected<Error> invalid_data(std::string message) {
  return fail(ErrorKind::invalid_data, std::move(message));
}

// The error for a failed system call, from errno: the categories the session status tells apart
// get their own kind, everything else carries the system's text.
Error system_error(int error_number);

// The error for a wait that the session's watch ended (dropped handle, setup limits).
Error watch_error(const varn_base::ConnectionWatch& watch, varn_base::WaitEnd end);

}  // namespace remote::rfb
