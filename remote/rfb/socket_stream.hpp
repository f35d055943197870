#pragma once
// A buffered TCP (or socketpair) stream. Small reads are served from a 64 KiB buffer so that a
// message of many small records costs few system calls; large reads go straight into the
// caller's memory. On a non-blocking socket every wait goes through the session's watch, which
// ends it when the handle is dropped or a setup limit passes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/connection_watch.hpp"
#include "platform/base/unique_fd.hpp"
#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb {

class SocketStream final : public ByteStream {
 public:
  // Without a watch the socket must be blocking.
  explicit SocketStream(varn_base::UniqueFd socket, varn_base::ConnectionWatch* watch = nullptr);

  Result<void> read_exact(std::span<std::uint8_t> into) override;
  Result<void> write_all(std::span<const std::uint8_t> bytes) override;

  enum class Readiness { server_data, other_ready, timed_out };

  // Waits up to `timeout` until a byte can be read without blocking, or `other_fd` (when given,
  // e.g. the input queue's ready descriptor) becomes readable. Bytes already buffered answer at
  // once.
  Result<Readiness> wait_readable(std::chrono::milliseconds timeout, std::optional<int> other_fd);

  int fd() const { return socket_.get(); }

 private:
  Result<std::size_t> receive_some(std::uint8_t* into, std::size_t capacity);
  // After a call failed with EAGAIN: waits for `events` through the watch.
  Result<void> wait_for(short events);

  varn_base::UniqueFd socket_;
  varn_base::ConnectionWatch* watch_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace remote::rfb
