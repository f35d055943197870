#pragma once
// A started program that is stopped (SIGTERM, then SIGKILL) and reaped when this goes away,
// and a helper that runs a program to completion. Children die with the test process too.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/unique_fd.hpp"

namespace test_support {

struct SpawnOptions {
  std::vector<std::string> argv;
  std::vector<std::string> extra_env;  // "NAME=value"
  std::optional<std::string> stdin_text;
  std::string output_path;  // stdout and stderr; /dev/null when empty
  int inherit_fd = -1;      // kept open in the child under the same number
};

class ChildProcess {
 public:
  static std::expected<ChildProcess, std::string> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { stop(); }

  pid_t pid() const { return pid_; }
  // The exit status once the child has ended by itself; nothing while it runs.
  std::optional<int> poll_exit();
  // Waits for the end, up to `timeout` (then kills it); the wait status.
  std::expected<int, std::string> wait(std::chrono::milliseconds timeout);
  void stop();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

// Runs a program to completion (killed after `timeout`); its combined output on a zero exit,
// otherwise an error naming the program and its output.
std::expected<std::string, std::string> run_program(
    const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
    std::optional<std::string> stdin_text = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace test_support
