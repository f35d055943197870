#include "tests/e2e/tool_run.hpp"

#include <atomic>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.hpp"

namespace remote::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

std::string ToolRun::describe() const {
  std::string text = "`";
  for (std::size_t i = 0; i < command.size(); ++i) {
    text += (i == 0 ? std::filesystem::path(command[i]).filename().string() : " " + command[i]);
  }
  text += "` ";
  text += status ? "exited with " + std::to_string(*status) : std::string("did not finish in time");
  text += "\n  stderr: " + (err.empty() ? std::string("(empty)") : err);
  if (!out.empty()) {
    text += "\n  stdout: " + (out.size() > 2000 ? out.substr(0, 2000) + "…" : out);
  }
  return text;
}

ToolRun run_tool(std::vector<std::string> command, const std::filesystem::path& scratch,
                 std::chrono::milliseconds timeout) {
  // Each run its own file: a run that was killed cannot leave text for the next one to read.
  static std::atomic<unsigned> runs{0};
  const auto errors = scratch / ("tool-stderr-" + std::to_string(runs++));
  ToolRun run{.command = command};
  auto child = test_support::ChildProcess::spawn(
      {.argv = std::move(command), .output_path = errors.string(), .capture_stdout = true});
  if (!child) {
    run.err = "cannot start: " + child.error();
    return run;
  }
  const auto deadline = Clock::now() + timeout;
  // Reads until the output ends (the tool exited or closed it) or the deadline passes.
  child->wait_for_line([](const std::string&) { return false; }, timeout);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  run.status = child->wait_exit(std::max(left, std::chrono::milliseconds(0)));
  child->stop();  // no-op when it has ended; kills and reaps it otherwise
  run.out = joined(child->lines());
  run.err = read_file(errors);
  std::filesystem::remove(errors);
  return run;
}

}  // namespace remote::e2e
