#pragma once
// The running application's private control socket: a Unix stream socket that only the user
// who runs the application may use (the socket is 0600 in a 0700 folder, and every connection's
// peer credentials must carry our uid, else it is closed unanswered). The UI thread services it
// between frames without ever blocking: accept, read and write are non-blocking, and a client
// that stops reading only stops its own requests from being answered. A client that sends
// nothing for `idle_limit` while nothing of its is outstanding is closed, so silent clients
// cannot hold every connection.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/unique_fd.hpp"
#include "platform/ui/control/control_handler.hpp"

namespace varn_ui::control {

class ControlServer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto idle_limit = std::chrono::seconds(10);

  // Creates the socket at `path` (its folder 0700 when missing). The folder must be ours and
  // writable by nobody else (else another user could put a socket of theirs in its place):
  // otherwise this fails, saying why. A stale socket left by a crashed run is replaced; one
  // that another instance answers on, or that is too busy to answer at once, is left alone (an
  // error), and so is anything at `path` that is not a socket. Never blocks.
  static std::expected<std::unique_ptr<ControlServer>, std::string> open(const std::filesystem::path& path);
  ~ControlServer();  // closes every connection and removes the socket file if it is still ours
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // One loop turn: accepts, reads whole request lines, answers them in order (deferred answers
  // are polled), and writes what each client will take.
  void serve(ControlHandler& handler) { serve(handler, Clock::now()); }
  void serve(ControlHandler& handler, Clock::time_point now);

  const std::filesystem::path& path() const { return path_; }
  int listening_fd() const { return listener_.get(); }
  std::size_t connection_count() const { return connections_.size(); }

 private:
  struct Connection;
  ControlServer(varn_base::UniqueFd listener, std::filesystem::path path, dev_t device, ino_t inode);
  void accept_new(Clock::time_point now);

  varn_base::UniqueFd listener_;
  std::filesystem::path path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace varn_ui::control
