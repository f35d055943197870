#include "remote/rfb/error.hpp"

#include <cerrno>
#include <cstring>

namespace remote::rfb {

Error system_error(int error_number) {
  std::string text = std::strerror(error_number);
  switch (error_number) {
    case ECONNREFUSED:
      return {ErrorKind::connection_refused, std::move(text)};
    case ETIMEDOUT:
    case EAGAIN:
      return {ErrorKind::timed_out, std::move(text)};
    default:
      return {ErrorKind::system, std::move(text)};
  }
}

}  // namespace remote::rfb
