/*
 * Starts programs with their input taken from a text or /dev/null and their output sent to a file,
 * and makes sure each one is reaped. spawn() returns an object whose pid_ is the only state;
 * poll_exit(), wait() and stop() all set it to -1 after reaping, so the destructor does nothing
 * more. run_program() combines these with a temporary directory and returns what the program
 * printed.
 */
#include "tests/support/xvnc/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// exec. The null at the end is what execvpe stops at.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::expected<ChildProcess, std::string> ChildProcess::spawn(const SpawnOptions& options) {
  // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
  std::vector<std::string> argv = options.argv;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    env.emplace_back(*e);
  }
  env.insert(env.end(), options.extra_env.begin(), options.extra_env.end());
  auto argv_c = c_strings(argv);
  auto env_c = c_strings(env);
  const std::string output = options.output_path.empty() ? "/dev/null" : options.output_path;

  int input[2] = {-1, -1};
  if (options.stdin_text && ::pipe2(input, O_CLOEXEC) != 0) {
    return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  }
  // Taken before the fork so that the child has something to compare its parent with.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    return std::unexpected(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; a changed parent id
    // reveals that.
    if (::getppid() != parent) {
      ::_exit(127);
    }
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int in = options.stdin_text ? input[0] : ::open("/dev/null", O_RDONLY);
    // The copies on 0, 1 and 2 stay open across exec, while the pipe's own descriptors close.
    if (out < 0 || in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) {
      ::_exit(127);
    }
    // The flag changes in the child only; the parent's descriptor still closes on exec in other
    // children.
    if (options.inherit_fd >= 0) {
      ::fcntl(options.inherit_fd, F_SETFD, 0);  // survive exec
    }
    ::execvpe(argv_c[0], argv_c.data(), env_c.data());
    ::_exit(127);
  }
  if (options.stdin_text) {
    ::close(input[0]);
    const std::string& text = *options.stdin_text;
    std::size_t done = 0;
    // write() may take only part of the text, so the loop goes on from done; an interrupted call
    // adds 0 and is repeated. A text larger than the pipe holds spawn() here until the child
    // reads.
    while (done < text.size()) {
      const ssize_t wrote = ::write(input[1], text.data() + done, text.size() - done);
      if (wrote <= 0 && errno != EINTR) {
        break;
      }
      done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
    }
    ::close(input[1]);
  }
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    stop();
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

// Gives the raw wait status, and only once: later calls find pid_ at -1 and return nothing.
std::optional<int> ChildProcess::poll_exit() {
  if (pid_ < 0) {
    return std::nullopt;
  }
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return status;
  }
  return std::nullopt;
}

// Call this before the child is reaped; afterwards poll_exit() has nothing to give and the wait
// lasts until the timeout.
std::expected<int, std::string> ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto status = poll_exit()) {
      return *status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  return std::unexpected("timed out after " + std::to_string(timeout.count()) + " ms");
}

void ChildProcess::stop() {
  if (pid_ < 0) {
    return;
  }
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // 0 means still running. After five seconds SIGKILL, which cannot be caught, makes the blocking
  // waitpid reasonable.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::expected<std::string, std::string> run_program(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& extra_env,
                                                    std::optional<std::string> stdin_text,
                                                    std::chrono::milliseconds timeout) {
  TempDir dir;
  const auto output_path = (dir / "output").string();
  // A file, unlike a pipe, cannot fill up and block the program while wait() only looks for its
  // exit.
  auto child = ChildProcess::spawn({argv, extra_env, std::move(stdin_text), output_path, -1});
  if (!child) {
    return std::unexpected(child.error());
  }
  auto status = child->wait(timeout);
  // Read before the status is checked, so a timeout error also shows what was printed.
  std::ifstream in(output_path, std::ios::binary);
  std::stringstream output;
  output << in.rdbuf();
  if (!status) {
    return std::unexpected(argv[0] + ": " + status.error() + "\n" + output.str());
  }
  // The message shows the raw status: exit code 1 appears as 256.
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return std::unexpected(argv[0] + " failed (wait status " + std::to_string(*status) + "):\n" +
                           output.str());
  }
  return output.str();
}

}  // namespace test_support
