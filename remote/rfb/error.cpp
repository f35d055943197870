/*
 * Translates errno values and ended waits into Error values, so callers can act on the kind and
 * show the text.
 */
#include "remote/rfb/error.hpp"

#include <cerrno>
#include <cstring>

namespace remote::rfb {

Error system_error(int error_number) {
  std::string text = std::strerror(error_number);
  switch (error_number) {
    case ECONNREFUSED:
      return {ErrorKind::connection_refused, std::move(text)};
    // A socket read whose receive timeout expires reports EAGAIN, so it counts as a timeout here.
    case ETIMEDOUT:
    case EAGAIN:
      return {ErrorKind::timed_out, std::move(text)};
    default:
      return {ErrorKind::system, std::move(text)};
  }
}

Error watch_error(const varn_base::ConnectionWatch& watch, varn_base::WaitEnd end) {
  switch (end) {
    case varn_base::WaitEnd::owner_gone:
      return {ErrorKind::cancelled, "session handle dropped"};
    case varn_base::WaitEnd::no_progress:
    case varn_base::WaitEnd::too_long:
      return {ErrorKind::setup_limit, watch.timeout_text(end)};
    case varn_base::WaitEnd::system:
      break;
  }
  // Reads errno as the failed wait left it, so no other system call may come between.
  return system_error(errno);
}

}  // namespace remote::rfb
