#include "tests/support/xvfb/xvfb_server.hpp"

#include <chrono>

namespace test_support {

std::expected<XvfbServer, std::string> XvfbServer::start(int width, int height) {
  // Xvfb writes the display number it chose to the descriptor given with -displayfd; that
  // descriptor is the child's standard output, which ChildProcess reads.
  auto child = ChildProcess::spawn(
      {.argv = {"Xvfb", "-displayfd", "1", "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
       .capture_stdout = true});
  if (!child) {
    return std::unexpected("cannot start Xvfb: " + child.error());
  }
  auto process = std::make_unique<ChildProcess>(std::move(*child));
  const auto line =
      process->wait_for_line([](const std::string& l) { return !l.empty(); }, std::chrono::seconds(20));
  if (!line) {
    const auto status = process->wait_exit(std::chrono::milliseconds(100));
    if (status == 127) {
      return std::unexpected("Xvfb is not installed: install the xvfb package (scripts/bootstrap)");
    }
    return std::unexpected("Xvfb did not report a display");
  }
  return XvfbServer(std::move(process), ":" + *line);
}

}  // namespace test_support
