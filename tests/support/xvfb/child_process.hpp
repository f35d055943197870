#pragma once
// A child process started by a test, with its standard output read line by line against a
// deadline. The destructor ends it (SIGTERM, then SIGKILL) and reaps it, so nothing is left
// running.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // argv[0] is looked up in PATH unless it contains a slash. `environment` adds or overrides
  // variables of the parent's environment.
  static std::expected<ChildProcess, std::string> start(
      std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> environment = {},
      bool discard_stderr = false);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Reads output lines until one satisfies `wanted` (returned) or the deadline passes or the
  // output ends (nothing).
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& wanted,
                                           std::chrono::milliseconds timeout);
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

  // Waits for the process to exit; its exit status, or nothing at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void terminate();

 private:
  ChildProcess(pid_t pid, int output) : pid_(pid), output_(output) {}
  void release();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::optional<int> status_;
};

// Runs a command to completion (for xdotool and the like) with a deadline; its exit status.
std::expected<int, std::string> run_command(std::vector<std::string> argv,
                                            std::vector<std::pair<std::string, std::string>> env,
                                            std::chrono::milliseconds timeout);

}  // namespace test_support
