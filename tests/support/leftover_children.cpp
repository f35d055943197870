/*
 * Finds, through /proc, the processes whose parent is the test process, and fails the running test
 * when some remain. The check alternates two steps, reaping whatever has ended and then scanning
 * the process table, until a scan comes back empty or time is up. The last scan's list is first
 * turned into the failure text and then used to kill and reap what it names.
 */
#include "tests/support/leftover_children.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {
namespace {

// /proc/PID/stat is "pid (comm) state ppid ...", where comm may itself hold spaces and ')'.
struct StatLine {
  std::string name;
  char state = '?';
  pid_t parent = 0;
};

std::optional<StatLine> read_stat(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) {
    return std::nullopt;  // it ended while we looked
  }
  const auto open = line.find('(');
  // The last ')' ends the name: "12 (a) b) S 7" gives name "a) b", state S and parent 7, where the
  // first ')' would cut the name short.
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return std::nullopt;
  }
  StatLine stat{.name = line.substr(open + 1, close - open - 1)};
  std::istringstream rest(line.substr(close + 1));
  rest >> stat.state >> stat.parent;
  // A line that breaks off before the parent's number leaves the stream failed, so no half-filled
  // entry gets out.
  return rest ? std::optional(stat) : std::nullopt;
}

struct ChildOfTest {
  pid_t pid = 0;
  std::string name;  // the process's command name
  char state = '?';  // 'Z' for one that ended but was never reaped
};

std::vector<ChildOfTest> children_of_this_process() {
  const pid_t self = ::getpid();
  std::vector<ChildOfTest> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    // Entries such as "self" or "meminfo" do not start with a number and are passed over.
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc() || pid == self) {
      continue;
    }
    if (const auto stat = read_stat(entry.path() / "stat"); stat && stat->parent == self) {
      children.push_back({pid, stat->name, stat->state});
    }
  }
  return children;
}

std::vector<ChildOfTest> children_left_after(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Reaping comes before the scan, or ended children would be counted as zombies. The loop stops
    // on 0 (children exist, none has ended) and on -1 (no children).
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    auto children = children_of_this_process();
    // Time is checked after the scan, so even a zero limit reaps and looks once.
    if (children.empty() || std::chrono::steady_clock::now() >= deadline) {
      return children;
    }
    // Polling the process table; the deadline bounds the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An unreaped child keeps its pid, so the kill cannot hit an unrelated process. SIGKILL cannot be
// caught or ignored, which is why the blocking wait may follow.
void end_and_reap(const std::vector<ChildOfTest>& children) {
  for (const ChildOfTest& child : children) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
  }
}

std::string describe(const std::vector<ChildOfTest>& children) {
  std::string text;
  for (const ChildOfTest& child : children) {
    // Two entries read "sleep (pid 41, state S), cat (pid 42, state Z)".
    text += (text.empty() ? "" : ", ") + child.name + " (pid " + std::to_string(child.pid) + ", state " +
            std::string(1, child.state) + ")";
  }
  return text;
}

}  // namespace

void adopt_orphans() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

// EXPECT_TRUE does not return on failure, so the cleanup after it still runs.
void expect_no_children_left(std::chrono::milliseconds limit) {
  const auto left = children_left_after(limit);
  EXPECT_TRUE(left.empty()) << "processes left behind: " << describe(left);
  end_and_reap(left);
}

}  // namespace test_support
