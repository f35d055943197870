#pragma once
// One run of a command-line tool (remote-ctl, remote-doc) as a user would type it: its exit
// status, standard output and standard error, kept apart. The process is killed and reaped
// when it outlives its time, and whatever happens before it ends.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace remote::e2e {

struct ToolRun {
  std::vector<std::string> command{};
  std::optional<int> status{};  // nothing: it did not end in time (and was killed)
  std::string out{};
  std::string err{};

  bool succeeded() const { return status == 0; }
  // The command, how it ended and both outputs, for a failure message.
  std::string describe() const;
};

// `scratch` is a private directory the tool's standard error is collected in.
ToolRun run_tool(std::vector<std::string> command, const std::filesystem::path& scratch,
                 std::chrono::milliseconds timeout);

}  // namespace remote::e2e
