#pragma once
// The real `remote` program in a real window under Xvfb, on a scratch store of its own: driven
// with xdotool, seen through the X server's copy of its pixels and the store it writes.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/remote/app/window/picture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace remote::app::window_testing {

struct ProgramOptions {
  bool sample = false;  // VARN_REMOTE_SAMPLE=1
  double scale = 1.0;   // VARN_UI_SCALE: device pixels per logical pixel
  std::filesystem::path program{};         // empty: the build's bin/remote
  std::vector<std::string> environment{};  // NAME=VALUE entries added to the fixture's own
};

class ProgramWindow {
 public:
  ProgramWindow(test_support::XvfbServer& xvfb, const test_support::TempDir& home) : xvfb_(xvfb), home_(home) {}

  // Starts the program and waits for its first frame and its window.
  std::expected<void, std::string> start(const ProgramOptions& options);
  // Ctrl+Q; the exit code.
  std::optional<int> quit();

  std::filesystem::path store_path() const { return home_ / "document.sqlite3"; }
  // The connections of the store, each as `remote-doc dump` prints it.
  std::expected<nlohmann::json, std::string> stored_connections() const;

  std::expected<void, std::string> xdotool(std::vector<std::string> args);
  // Pointer and keys; positions in the window's logical pixels, moved to in device pixels.
  std::expected<void, std::string> move_to(int x, int y);
  std::expected<void, std::string> click_at(int x, int y);
  std::expected<void, std::string> key(const std::string& keysym);
  std::expected<void, std::string> type(const std::string& text);
  // Resizes the window to this logical size and waits until the X server has done it.
  std::expected<void, std::string> resize(int width, int height);

  std::expected<Picture, std::string> capture() const;
  // The running program's process id.
  std::optional<pid_t> pid() const { return program_ ? std::optional(program_->pid()) : std::nullopt; }
  // "DISPLAY=:n" for tools that talk to the same X server (xclip).
  std::string display_variable() const { return "DISPLAY=" + xvfb_.display(); }
  // What the program wrote on its standard error so far.
  std::string errors() const;
  // Blocks until the program presents another frame or the timeout passes.
  bool wait_for_frame(std::chrono::milliseconds timeout);

 private:
  std::vector<std::string> environment(const ProgramOptions& options) const;
  std::filesystem::path error_log() const { return home_ / "program-errors.log"; }

  test_support::XvfbServer& xvfb_;
  const test_support::TempDir& home_;
  std::optional<test_support::ChildProcess> program_;
  unsigned long window_ = 0;
  double scale_ = 1.0;
};

}  // namespace remote::app::window_testing
