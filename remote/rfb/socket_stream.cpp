/*
 * Moves bytes between a socket and its callers, hiding partial transfers, interrupted calls and
 * waits. Reads drain the buffer between begin_ and end_ first and go to the socket only when it is
 * empty, which keeps the bytes in order. Writes are unbuffered. Both try the call first and wait
 * only after EAGAIN.
 */
#include "remote/rfb/socket_stream.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace remote::rfb {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

SocketStream::SocketStream(varn_base::UniqueFd socket, varn_base::ConnectionWatch* watch)
    : socket_(std::move(socket)), watch_(watch), buffer_(kBufferSize) {}

Result<void> SocketStream::wait_for(short events) {
  if (watch_ == nullptr) {
    return std::unexpected(system_error(EAGAIN));  // a blocking socket's own timeout passed
  }
  auto ready = watch_->wait(socket_.get(), events);
  if (!ready) {
    return std::unexpected(watch_error(*watch_, ready.error()));
  }
  return {};
}

// Returns as soon as some bytes arrive, at most capacity, so callers loop. A capacity of zero
// would make recv return 0 and look like the end of the stream.
Result<std::size_t> SocketStream::receive_some(std::uint8_t* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::recv(socket_.get(), into, capacity, 0);
    if (got > 0) {
      return static_cast<std::size_t>(got);
    }
    if (got == 0) {
      return fail(ErrorKind::unexpected_end, kEndOfStreamText);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (auto ready = wait_for(POLLIN); !ready) {
        return std::unexpected(ready.error());
      }
    } else if (errno != EINTR) {
      return std::unexpected(system_error(errno));
    }
  }
}

Result<void> SocketStream::read_exact(std::span<std::uint8_t> into) {
  std::size_t done = std::min(into.size(), end_ - begin_);
  if (done > 0) {
    std::memcpy(into.data(), buffer_.data() + begin_, done);
    begin_ += done;
  }
  // From here on the buffer is empty, so it may be bypassed or overwritten without losing bytes.
  while (done < into.size()) {
    const std::size_t missing = into.size() - done;
    if (missing >= buffer_.size()) {
      auto got = receive_some(into.data() + done, missing);
      if (!got) {
        return std::unexpected(got.error());
      }
      done += *got;
      continue;
    }
    // Asks for a full buffer, not just what is missing, and keeps the surplus. With 10 bytes
    // wanted, 4 buffered and 20 received, used is 6, begin_ becomes 6 and end_ 20, leaving 14 for
    // later reads.
    auto got = receive_some(buffer_.data(), buffer_.size());
    if (!got) {
      return std::unexpected(got.error());
    }
    const std::size_t used = std::min(missing, *got);
    std::memcpy(into.data() + done, buffer_.data(), used);
    done += used;
    begin_ = used;
    end_ = *got;
  }
  return {};
}

Result<void> SocketStream::write_all(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error instead of a SIGPIPE that could
    // end the process. A partial send resumes at done.
    const ssize_t sent = ::send(socket_.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent == 0) {
      return fail(ErrorKind::system, kShortWriteText);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A server that stops reading must not keep the thread from seeing the handle dropped.
      if (auto ready = wait_for(POLLOUT); !ready) {
        return ready;
      }
    } else if (errno != EINTR) {
      return std::unexpected(system_error(errno));
    }
  }
  return {};
}

Result<SocketStream::Readiness> SocketStream::wait_readable(std::chrono::milliseconds timeout,
                                                            std::optional<int> other_fd) {
  // poll sees only the kernel's queue, so a message already in the buffer would otherwise wait for
  // the timeout.
  if (begin_ < end_) {
    return Readiness::server_data;
  }
  pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {other_fd.value_or(-1), POLLIN, 0}};
  const nfds_t count = other_fd ? 2 : 1;
  for (;;) {
    const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
    if (ready < 0) {
      if (errno == EINTR) {
        continue;  // a signal cut the wait short; waiting again a little longer is harmless
      }
      return std::unexpected(system_error(errno));
    }
    if (ready == 0) {
      return Readiness::timed_out;
    }
    // An error or hang-up on the socket is reported by the read that follows.
    if (fds[0].revents != 0) {
      return Readiness::server_data;
    }
    return Readiness::other_ready;
  }
}

}  // namespace remote::rfb
