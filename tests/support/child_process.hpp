#pragma once
// A program started by a test: stopped (SIGTERM, then SIGKILL) and reaped when this goes away,
// and killed with the test process too. Its standard output can be read line by line against
// a deadline. Plus helpers that run a program to completion.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct SpawnOptions {
  std::vector<std::string> argv{};       // argv[0] is looked up in PATH unless it has a slash
  std::vector<std::string> extra_env{};  // "NAME=value", added to or overriding ours
  std::optional<std::string> stdin_text{};
  std::string output_path{};    // stdout and stderr; /dev/null when empty
  bool capture_stdout = false;  // stdout to wait_for_line instead (stderr as above)
  int inherit_fd = -1;          // kept open in the child under the same number
};

class ChildProcess {
 public:
  static std::expected<ChildProcess, std::string> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // With capture_stdout: reads output lines until one satisfies `wanted` (returned), the
  // deadline passes or the output ends (nothing).
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& wanted,
                                           std::chrono::milliseconds timeout);
  // Every line read so far.
  const std::vector<std::string>& lines() const { return lines_; }

  // The exit code (128 + signal when killed by one) once the child has ended; nothing while it
  // runs.
  std::optional<int> poll_exit();
  // The same, waiting up to `timeout`; the child is left running at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  void stop();

 private:
  ChildProcess(pid_t pid, int output) : pid_(pid), output_(output) {}
  void close_output();

  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::optional<int> exit_code_;
};

// Runs a program to completion (killed after `timeout`); its combined output on a zero exit,
// otherwise an error naming the program and its output.
std::expected<std::string, std::string> run_program(
    const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
    std::optional<std::string> stdin_text = std::nullopt,
    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Runs a program to completion (killed after `timeout`); its exit code, or an error when it
// is not installed or did not finish.
std::expected<int, std::string> run_command(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& extra_env,
                                            std::chrono::milliseconds timeout);

}  // namespace test_support
