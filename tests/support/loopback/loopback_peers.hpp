#pragma once
// Misbehaving peers on 127.0.0.1 for the session tests: one whose connects never complete, one
// that accepts and never speaks, one that says its piece a byte at a time; and a way to see
// whether a session thread has ended.
#include <atomic>
#include <functional>
#include <optional>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/unique_fd.hpp"

namespace test_support {

// A listening socket on 127.0.0.1 with a port chosen by the system; `serve` runs the script on
// a thread with the first accepted connection.
class ScriptedServer {
 public:
  // `receive_buffer` shrinks the accepted socket's receive buffer, for a server that stops
  // reading and should make the client block soon.
  explicit ScriptedServer(std::function<void(int fd)> script, std::optional<int> receive_buffer = std::nullopt);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t port() const { return port_; }
  void join();

 private:
  varn_base::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A listener whose accept queue is full: a further connect stays in progress (the SYN goes
// unanswered) until the connecting side gives up.
class StalledListener {
 public:
  StalledListener();
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;  // before the listener, which sets it
  varn_base::UniqueFd listener_;
  varn_base::UniqueFd queued_;  // the one connection the queue holds
};

// Completes TCP handshakes (the kernel does, from the backlog) but never reads or writes.
class SilentListener {
 public:
  SilentListener();
  std::uint16_t port() const { return port_; }
  // Closing the listener resets the connections waiting in its backlog.
  void close() { listener_.reset(); }

 private:
  std::uint16_t port_ = 0;  // before the listener, which sets it
  varn_base::UniqueFd listener_;
};

// Accepts one connection and writes `bytes` one at a time, `interval` apart, then keeps sending
// `filler` bytes at the same pace until the client leaves (or 30 s pass).
class TricklingServer {
 public:
  TricklingServer(std::string bytes, char filler, std::chrono::milliseconds interval);
  ~TricklingServer();
  std::uint16_t port() const { return port_; }
  // Whether the client closed its end.
  bool client_left() const { return client_left_.load(); }

 private:
  std::uint16_t port_ = 0;  // before the listener, which sets it
  varn_base::UniqueFd listener_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> client_left_{false};
  std::thread thread_;
};

// Threads of this process with exactly this name.
int threads_named(std::string_view name);

// Polls until no thread has this name, up to `deadline`; answers whether that happened.
bool threads_end(std::string_view name, std::chrono::milliseconds deadline);

}  // namespace test_support
