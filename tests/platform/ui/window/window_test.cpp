// A real window under Xvfb: the widget demo opens, takes synthetic clicks and keys from
// xdotool, repaints, and closes cleanly.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;

std::string demo_program() {
  const char* binary = std::getenv("REMOTE_BINARY_DIR");
  return std::string(binary ? binary : ".") + "/tests/platform/ui/demo/ui-demo";
}

bool is_frame(const std::string& line) {
  return line.starts_with("varn_ui frame ");
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::XvfbServer::start();
    ASSERT_TRUE(server) << server.error();
    xvfb_.emplace(std::move(*server));
    auto child = ChildProcess::spawn(
        {.argv = {demo_program()},
         .extra_env = {"DISPLAY=" + xvfb_->display(), "VARN_UI_TRACE=1", "WAYLAND_DISPLAY="},
         .capture_stdout = true});
    ASSERT_TRUE(child) << child.error();
    demo_.emplace(std::move(*child));
    ASSERT_TRUE(demo_->wait_for_line(is_frame, 30s)) << "the window never presented a frame";
    const auto window = xdotool_output({"search", "--sync", "--name", "Widget demo"});
    ASSERT_FALSE(window.empty()) << "xdotool found no window named Widget demo";
    window_ = window;
  }

  // Runs xdotool and returns the first line it printed.
  std::string xdotool_output(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    auto child = ChildProcess::spawn(
        {.argv = std::move(args), .extra_env = {"DISPLAY=" + xvfb_->display()}, .capture_stdout = true});
    if (!child) {
      return {};
    }
    auto line = child->wait_for_line([](const std::string& l) { return !l.empty(); }, 20s);
    child->wait_exit(10s);
    return line.value_or("");
  }

  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const auto status = test_support::run_command(args, {"DISPLAY=" + xvfb_->display()}, 20s);
    ASSERT_TRUE(status) << status.error() << " (install xdotool: scripts/bootstrap)";
    ASSERT_EQ(*status, 0);
  }

  void click_at(int x, int y) {
    xdotool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    xdotool({"click", "1"});
  }

  std::size_t frames_so_far() const {
    return static_cast<std::size_t>(std::count_if(demo_->lines().begin(), demo_->lines().end(), is_frame));
  }

  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<ChildProcess> demo_;
  std::string window_;
};

TEST_F(RealWindow, OpensTakesClicksAndKeysRepaintsAndCloses) {
  const std::size_t frames_before = frames_so_far();

  // The first text field spans (88, 72)-(448, 112) in the demo's layout.
  click_at(200, 92);
  xdotool({"type", "--delay", "20", "hello"});
  ASSERT_TRUE(demo_->wait_for_line([](const std::string& l) { return l == "demo text name: hello"; }, 20s))
      << "typed text never reached the field";
  xdotool({"key", "BackSpace"});
  ASSERT_TRUE(demo_->wait_for_line([](const std::string& l) { return l == "demo text name: hell"; }, 20s));

  // The Erase button spans (364, 240)-(448, 280).
  click_at(400, 260);
  ASSERT_TRUE(demo_->wait_for_line([](const std::string& l) { return l == "demo Clicked Erase"; }, 20s));
  ASSERT_TRUE(demo_->wait_for_line(is_frame, 20s));
  EXPECT_GT(frames_so_far(), frames_before);

  // Control+Q asks the demo to quit: the loop ends and the process exits cleanly.
  xdotool({"key", "ctrl+q"});
  EXPECT_EQ(demo_->wait_exit(20s), 0);
}

TEST_F(RealWindow, ClosesCleanlyWhenTerminated) {
  kill(demo_->pid(), SIGTERM);
  EXPECT_EQ(demo_->wait_exit(20s), 0);
}

}  // namespace
