/*
 * Runs a program with its standard output on a pipe and follows it to its end. start() forks and
 * hands the process id and the read end to the object; wait_for_line() collects bytes in buffer_
 * and moves whole lines to lines_, while wait_exit() reaps the child and keeps its status. A pid_
 * or output_ of -1 means there is nothing left to signal or close, which the moves and the
 * clean-up rely on. run_command() wraps all this for programs where only the exit status counts.
 */
#include "tests/support/xvfb/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as "wait forever".
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::start(
    std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> environment,
    bool discard_stderr) {
  if (argv.empty()) {
    return std::unexpected("no command");
  }
  int pipe_fds[2];
  // Both ends close at exec. The copy that dup2 makes on standard output does not carry the flag,
  // so that one survives.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::unexpected(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (discard_stderr) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
    }
    // Set after the fork, so the parent's own environment stays as it was.
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (std::string& arg : argv) {
      args.push_back(arg.data());
    }
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; run_command() looks for this 127.
    _exit(127);
  }
  // With a write end still open here, read() would not report the end of the output.
  close(pipe_fds[1]);
  return ChildProcess(pid, pipe_fds[0]);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      buffer_(std::move(other.buffer_)),
      lines_(std::move(other.lines_)),
      status_(other.status_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The old child has to be ended first; once pid_ is overwritten nobody could stop or reap it.
    release();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::exchange(other.output_, -1);
    buffer_ = std::move(other.buffer_);
    lines_ = std::move(other.lines_);
    status_ = other.status_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  release();
}

void ChildProcess::release() {
  terminate();
  if (output_ >= 0) {
    close(output_);
    output_ = -1;
  }
}

std::optional<std::string> ChildProcess::wait_for_line(const std::function<bool(const std::string&)>& wanted,
                                                       std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered lines go first, before any waiting. With "a\nb\nc" and b wanted, a and b are
    // recorded, b is returned and "c" stays for the next call.
    for (std::size_t newline; (newline = buffer_.find('\n')) != std::string::npos;) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      lines_.push_back(line);
      if (wanted(line)) {
        return line;
      }
    }
    if (output_ < 0) {
      return std::nullopt;
    }
    pollfd fd{output_, POLLIN, 0};
    const int ready = poll(&fd, 1, remaining_ms(deadline));
    if (ready <= 0) {
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      close(output_);
      output_ = -1;
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (status_ || pid_ < 0) {
    return status_;
  }
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // As in a shell: exit code 3 gives 3, and death by signal 9 gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Once reaped, the number may be given to another process, which terminate() must not
      // signal.
      pid_ = -1;
      return status_;
    }
    if (Clock::now() >= deadline) {
      return std::nullopt;
    }
    // Polling the child's state, not waiting for luck: the loop ends at exit or the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::terminate() {
  if (pid_ < 0) {
    return;
  }
  kill(pid_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    wait_exit(std::chrono::seconds(5));
  }
}

std::expected<int, std::string> run_command(std::vector<std::string> argv,
                                            std::vector<std::pair<std::string, std::string>> env,
                                            std::chrono::milliseconds timeout) {
  const std::string name = argv.empty() ? std::string() : argv.front();
  auto child = ChildProcess::start(std::move(argv), std::move(env));
  if (!child) {
    return std::unexpected(child.error());
  }
  // At the deadline the early return destroys child, and that ends the program.
  const auto status = child->wait_exit(timeout);
  if (!status) {
    return std::unexpected(name + " did not finish in time");
  }
  if (*status == 127) {
    return std::unexpected(name + " is not installed");
  }
  return *status;
}

}  // namespace test_support
