// A real window under Xvfb: the widget demo opens, takes synthetic clicks and keys from
// xdotool, repaints, answers outside callers from its loop, and closes cleanly on Control+Q,
// SIGTERM and SIGINT, with or without SDL's own signal handlers.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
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

auto line_is(std::string wanted) {
  return [wanted = std::move(wanted)](const std::string& line) { return line == wanted; };
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::XvfbServer::start();
    ASSERT_TRUE(server) << server.error();
    xvfb_.emplace(std::move(*server));
  }

  // Starts the demo and waits for its first frame and its window.
  void start_demo(std::vector<std::string> extra_env = {}) {
    extra_env.insert(extra_env.end(), {"DISPLAY=" + xvfb_->display(), "VARN_UI_TRACE=1", "WAYLAND_DISPLAY="});
    auto child = ChildProcess::spawn({.argv = {demo_program()}, .extra_env = extra_env, .capture_stdout = true});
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
  start_demo();
  const std::size_t frames_before = frames_so_far();

  // The first text field spans (88, 72)-(448, 112) in the demo's layout.
  click_at(200, 92);
  xdotool({"type", "--delay", "20", "hello"});
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo text name: hello"), 20s)) << "typed text never reached the field";
  xdotool({"key", "BackSpace"});
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo text name: hell"), 20s));

  // The Erase button spans (364, 240)-(448, 280).
  click_at(400, 260);
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo Clicked Erase"), 20s));
  ASSERT_TRUE(demo_->wait_for_line(is_frame, 20s));
  EXPECT_GT(frames_so_far(), frames_before);

  // Control+Q asks the demo to quit: the loop ends, the application is dropped and the
  // process exits cleanly.
  xdotool({"key", "ctrl+q"});
  EXPECT_EQ(demo_->wait_exit(20s), 0);
  EXPECT_TRUE(demo_->wait_for_line(line_is("demo closed"), 1s));
}

TEST_F(RealWindow, ClosesCleanlyWhenTerminatedOrInterrupted) {
  struct Case {
    int signal;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {SIGTERM, {}},
      {SIGINT, {}},
      // SDL installs no handlers of its own then; without the launcher's the process would die.
      {SIGTERM, {"SDL_NO_SIGNAL_HANDLERS=1"}},
      {SIGINT, {"SDL_NO_SIGNAL_HANDLERS=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.env.empty() ? "" : " " + c.env.front()));
    start_demo(c.env);
    ASSERT_EQ(::kill(demo_->pid(), c.signal), 0);
    EXPECT_EQ(demo_->wait_exit(20s), 0);
    EXPECT_TRUE(demo_->wait_for_line(line_is("demo closed"), 1s)) << "the application was not dropped";
    demo_.reset();
  }
}

TEST_F(RealWindow, TheLoopAnswersOutsideCallers) {
  test_support::TempDir dir;
  start_demo({"VARN_DOCUMENT_PATH=" + (dir / "document.sqlite3").string()});
  // F5 and F6 queue semantic controls, F7 a background operation, as a control socket would.
  xdotool({"key", "F5"});
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo control demo.button:Delete handled"), 20s));
  EXPECT_NE(std::find(demo_->lines().begin(), demo_->lines().end(), "demo Clicked Delete"), demo_->lines().end());
  xdotool({"key", "F6"});
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo control demo.missing refused"), 20s));
  xdotool({"key", "F7"});
  ASSERT_TRUE(demo_->wait_for_line(line_is("demo counted to three"), 20s))
      << "the started operation was not polled to its end";
  ASSERT_TRUE(demo_->wait_for_line(
      line_is(R"(demo answer {"ok":true,"result":{"operation":"demo.operation","status":"completed"}})"), 20s));
  xdotool({"key", "ctrl+q"});
  EXPECT_EQ(demo_->wait_exit(20s), 0);
}

}  // namespace
