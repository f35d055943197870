/*
 * Starts programs with fork and exec, follows their output through a pipe and collects their exit
 * codes. spawn hands the process id and the pipe's read end to a ChildProcess, which owns both
 * until the child is reaped and the pipe is closed; -1 marks either as gone. Reaping happens in
 * poll_exit alone, and wait_exit, stop and the destructor all reach it from there. run_command and
 * run_program wrap this sequence for programs that are expected to finish by themselves.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers refer to the strings' own storage, so the vector passed in must stay alive and
// unchanged until exec. The closing null is how exec finds the end of the list.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Our environment with `extra` added; a later "NAME=" wins over an earlier one.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // An inherited entry is dropped when its name is in `extra`: with "PATH=/x" given, the old
    // PATH entry is not copied. Names are compared whole, so PATH does not hide PATHEXT.
    const bool overridden = std::any_of(extra.begin(), extra.end(),
                                        [&](const std::string& x) { return name_of(x) == name_of(entry); });
    if (!overridden) {
      env.push_back(entry);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0 because poll takes a negative timeout as "wait forever"; 0 makes it check once
  // and return.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) {
    return std::unexpected(std::string("no command"));
  }
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env = environment_with(options.extra_env);
  auto argv_c = c_strings(argv);
  auto env_c = c_strings(env);
  const std::string output = options.output_path.empty() ? "/dev/null" : options.output_path;

  // Close-on-exec keeps the original pipe ends out of the new program, while the dup2 copies on 0
  // and 1 lack the flag and survive. Otherwise the child would hold the write end of its own input
  // and never see it end.
  int input[2] = {-1, -1};
  if (options.stdin_text && ::pipe2(input, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  int captured[2] = {-1, -1};
  if (options.capture_stdout && ::pipe2(captured, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  // Taken before fork so that the child can compare it with getppid.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    return std::unexpected(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. If it died earlier, the child
    // already has another parent and must leave by itself.
    if (::getppid() != parent) {
      ::_exit(127);
    }
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = options.stdin_text ? input[0] : ::open("/dev/null", O_RDONLY);
    const int stdout_fd = options.capture_stdout ? captured[1] : out;
    // A failure here or in exec shows up as exit code 127, not as an error from spawn, which has
    // already returned or is about to return a ChildProcess.
    if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(stdout_fd, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(127);
    }
    // Descriptor flags belong to each process, so clearing this one after fork leaves the parent's
    // copy as it was.
    if (options.inherit_fd >= 0) {
      ::fcntl(options.inherit_fd, F_SETFD, 0);  // survive exec
    }
    ::execvpe(argv_c[0], argv_c.data(), env_c.data());
    ::_exit(127);
  }
  // While the parent held this write end too, reading would never reach the end of the output.
  if (options.capture_stdout) {
    ::close(captured[1]);
  }
  if (options.stdin_text) {
    ::close(input[0]);
    const std::string& text = *options.stdin_text;
    std::size_t done = 0;
    // A write may take only part of the text, so `done` moves on by what was accepted. spawn
    // returns once the text is written or a write fails; closing the pipe then tells the child
    // that its input is over.
    while (done < text.size()) {
      const ssize_t wrote = ::write(input[1], text.data() + done, text.size() - done);
      if (wrote <= 0 && errno != EINTR) {
        break;
      }
      done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    ::close(input[1]);
  }
  return ChildProcess(pid, captured[0]);
}

// Both handles become -1 in the source, so its destructor neither stops the child nor closes the
// pipe that now belong here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      output_(std::exchange(other.output_, -1)),
      buffer_(std::move(other.buffer_)),
      lines_(std::move(other.lines_)),
      exit_code_(other.exit_code_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended first, which can block for several seconds; without the self
    // check, an object assigned to itself would kill its own child.
    stop();
    close_output();
    pid_ = std::exchange(other.pid_, -1);
    output_ = std::exchange(other.output_, -1);
    buffer_ = std::move(other.buffer_);
    lines_ = std::move(other.lines_);
    exit_code_ = other.exit_code_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  stop();
  close_output();
}

void ChildProcess::close_output() {
  if (output_ >= 0) {
    ::close(output_);
    output_ = -1;
  }
}

std::optional<std::string> ChildProcess::wait_for_line(const std::function<bool(const std::string&)>& wanted,
                                                       std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Buffered lines are used up before any read. If "a\nready\nb\n" arrives and "ready" is
    // wanted, "b\n" stays in the buffer for the next call. Lines passed over are not tested again
    // but remain in lines_.
    for (std::size_t newline; (newline = buffer_.find('\n')) != std::string::npos;) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      lines_.push_back(line);
      if (wanted(line)) {
        return line;
      }
    }
    // Tested after the buffer is drained, so complete lines that came before the end of output are
    // still delivered. Without capture_stdout this returns at once.
    if (output_ < 0) {
      return std::nullopt;
    }
    pollfd fd{output_, POLLIN, 0};
    if (::poll(&fd, 1, remaining_ms(deadline)) <= 0) {
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = ::read(output_, chunk, sizeof chunk);
    if (got <= 0) {
      close_output();
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

std::optional<int> ChildProcess::poll_exit() {
  if (pid_ >= 0) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child ended by SIGTERM (15) gives 143.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Once reaped, the number may be given to another process, so it must not be signalled or
      // waited for again. Later calls answer from exit_code_.
      pid_ = -1;
    }
  }
  return exit_code_;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so even a zero timeout notices a child that has already ended.
    if (auto code = poll_exit()) {
      return code;
    }
    if (pid_ < 0 || Clock::now() >= deadline) {
      return std::nullopt;
    }
    // Polling the child's state, not waiting for luck: the loop ends at exit or the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::stop() {
  // Also keeps -1 away from kill, where it would mean every process we may signal.
  if (pid_ < 0) {
    return;
  }
  ::kill(pid_, SIGTERM);
  if (!wait_exit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    // Waits again after SIGKILL so that the child is reaped and not left as a zombie.
    wait_exit(std::chrono::seconds(5));
  }
}

std::expected<int, std::string> run_command(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& extra_env,
                                            std::chrono::milliseconds timeout) {
  auto child = ChildProcess::spawn({argv, extra_env});
  if (!child) {
    return std::unexpected(child.error());
  }
  const auto code = child->wait_exit(timeout);
  // On this return the child's destructor stops the program that is still running.
  if (!code) {
    return std::unexpected(argv[0] + " did not finish in " + std::to_string(timeout.count()) + " ms");
  }
  if (*code == 127) {
    return std::unexpected(argv[0] + " is not installed");
  }
  return *code;
}

std::expected<std::string, std::string> run_program(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& extra_env,
                                                    std::optional<std::string> stdin_text,
                                                    std::chrono::milliseconds timeout) {
  // Declared before `child` and so destroyed after it: the child is stopped before the directory
  // object goes away.
  TempDir dir;
  const auto output_path = (dir / "output").string();
  auto child = ChildProcess::spawn({argv, extra_env, std::move(stdin_text), output_path});
  if (!child) {
    return std::unexpected(child.error());
  }
  const auto code = child->wait_exit(timeout);
  // Does nothing after a normal exit; after a timeout it ends the child before its output is read
  // for the error text.
  child->stop();
  std::ifstream in(output_path, std::ios::binary);
  std::stringstream output;
  // An empty file sets failbit on `output`, yet str() still returns an empty string.
  output << in.rdbuf();
  if (!code) {
    return std::unexpected(argv[0] + ": timed out after " + std::to_string(timeout.count()) + " ms\n" +
                           output.str());
  }
  if (*code != 0) {
    return std::unexpected(argv[0] + " failed (exit code " + std::to_string(*code) + "):\n" + output.str());
  }
  return output.str();
}

}  // namespace test_support
