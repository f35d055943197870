/*
 * Runs the program as a child process on the test's X server and operates it from outside with
 * xdotool. start() has to succeed first: it waits for the first frame line, finds the window's id
 * and gives the window the focus that key() and type() depend on. Coordinates arrive in unscaled
 * units and are multiplied by the scale given to start(). Pictures come from the X server and
 * stored connections from the file on disk, so neither needs the program's cooperation.
 */
#include "tests/remote/app/window/program_window.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/doc/store.hpp"
#include "remote/doc/connection_document.hpp"
#include "remote/doc/connection_json.hpp"

namespace remote::app::window_testing {
namespace {

using namespace std::chrono_literals;

std::string built(const std::string& relative) { return std::string(REMOTE_BINARY_DIR) + "/" + relative; }

// The trace lines that start() and wait_for_frame() wait for; environment() sets VARN_UI_TRACE=1
// for them.
bool is_frame(const std::string& line) { return line.starts_with("varn_ui frame "); }

}  // namespace

std::vector<std::string> ProgramWindow::environment(const ProgramOptions& options) const {
  // Home, data, state and document all lie in the scratch folder, so a later start on the same
  // home_ finds what the earlier run stored.
  std::vector<std::string> env{"HOME=" + home_.path().string(),
                               "XDG_DATA_HOME=" + (home_ / "data").string(),
                               "XDG_STATE_HOME=" + (home_ / "state").string(),
                               "VARN_DOCUMENT_PATH=" + store_path().string(),
                               "VARN_REMOTE_SAMPLE=" + std::string(options.sample ? "1" : ""),
                               "VARN_UI_TRACE=1",
                               "VARN_UI_SCALE=" + std::to_string(options.scale),
                               "WAYLAND_DISPLAY=",
                               "DISPLAY=" + xvfb_.display()};
  env.insert(env.end(), options.environment.begin(), options.environment.end());
  return env;
}

std::expected<void, std::string> ProgramWindow::start(const ProgramOptions& options) {
  scale_ = options.scale;
  auto child = test_support::ChildProcess::spawn(
      {.argv = {options.program.empty() ? built("bin/remote") : options.program.string()},
       .extra_env = environment(options),
       .output_path = error_log().string(),
       .capture_stdout = true});
  if (!child) {
    return std::unexpected(child.error());
  }
  // Stored before the first wait, so the child stays owned by this object when a later step fails.
  program_.emplace(std::move(*child));
  if (!program_->wait_for_line(is_frame, 60s)) {
    return std::unexpected("the window never presented a frame; the program wrote: " + errors());
  }
  // --sync blocks until a matching window exists, hence the 20 s limit on reading its output. The
  // first line that is not empty is taken as the window's id.
  auto search = test_support::ChildProcess::spawn({.argv = {"xdotool", "search", "--sync", "--name", "^Remote$"},
                                                   .extra_env = {"DISPLAY=" + xvfb_.display()},
                                                   .capture_stdout = true});
  if (!search) {
    return std::unexpected(search.error() + " (install xdotool: scripts/bootstrap)");
  }
  const auto line = search->wait_for_line([](const std::string& l) { return !l.empty(); }, 20s);
  search->wait_exit(10s);
  if (!line) {
    return std::unexpected("xdotool found no window named Remote");
  }
  window_ = std::stoul(*line);
  // No window manager runs: keys go to the window that has the input focus.
  return xdotool({"windowfocus", "--sync", std::to_string(window_)});
}

std::optional<int> ProgramWindow::quit() {
  if (!program_) {
    return std::nullopt;
  }
  // Works through the focus set in start(). If the key cannot be sent, program_ is kept and the
  // child is not waited for.
  if (!key("ctrl+q")) {
    return std::nullopt;
  }
  const auto status = program_->wait_exit(20s);
  program_.reset();
  return status;
}

std::expected<nlohmann::json, std::string> ProgramWindow::stored_connections() const {
  // Read in this process, read-only, beside the running program: sanitizer builds have no tools.
  const auto read = varn_doc::read_document(store_path());
  if (!read) {
    return std::unexpected(read.error());
  }
  nlohmann::json connections = nlohmann::json::array();
  // Goes through the program's own loader, so tests see the profiles it makes of the file and not
  // the raw document. Dumping and parsing again yields plain nlohmann::json values.
  for (const auto& profile : remote::doc::load_connections(read->document)) {
    connections.push_back(nlohmann::json::parse(remote::doc::profile_json(profile).dump()));
  }
  return connections;
}

std::expected<void, std::string> ProgramWindow::xdotool(std::vector<std::string> args) {
  // With the tool's name in front, args[1] is the subcommand that the error below names, so
  // callers must pass at least one argument.
  args.insert(args.begin(), "xdotool");
  const auto status = test_support::run_command(args, {"DISPLAY=" + xvfb_.display()}, 20s);
  if (!status) {
    return std::unexpected(status.error() + " (install xdotool: scripts/bootstrap)");
  }
  if (*status != 0) {
    return std::unexpected(args[1] + " failed with status " + std::to_string(*status));
  }
  return {};
}

std::expected<void, std::string> ProgramWindow::resize(int width, int height) {
  // Unscaled units to device pixels: 800x600 at scale 2 asks for 1600x1200.
  return xdotool({"windowsize", "--sync", std::to_string(window_), std::to_string(std::lround(width * scale_)),
                  std::to_string(std::lround(height * scale_))});
}

std::expected<void, std::string> ProgramWindow::move_to(int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is already there. The
  // server handles synthetic input in order, so a click after this lands where this moved.
  return xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(std::lround(x * scale_)),
                  std::to_string(std::lround(y * scale_))});
}

std::expected<void, std::string> ProgramWindow::click_at(int x, int y) {
  // The click carries no position and lands wherever the pointer is, so a failed move must stop
  // here or the press would hit something else.
  if (auto moved = move_to(x, y); !moved) {
    return moved;
  }
  return xdotool({"click", "1"});
}

std::expected<void, std::string> ProgramWindow::key(const std::string& keysym) {
  // Without --window xdotool sends the key as keyboard input to the focused window, the way a real
  // key press arrives.
  return xdotool({"key", keysym});
}

std::expected<void, std::string> ProgramWindow::type(const std::string& text) {
  // The 20 ms pause applies to each character and the whole run has 20 s, so a text must stay well
  // below 1000 characters.
  return xdotool({"type", "--delay", "20", text});
}

std::expected<Picture, std::string> ProgramWindow::capture() const {
  // The id is 0 until start() has found the window.
  if (window_ == 0) {
    return std::unexpected("the program has no window");
  }
  return capture_window(xvfb_.display(), window_);
}

std::string ProgramWindow::errors() const {
  // A log that cannot be opened gives an empty string, not an error.
  std::ifstream in(error_log());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ProgramWindow::wait_for_frame(std::chrono::milliseconds timeout) {
  // False means either that no program runs or that no frame line came in time; callers cannot
  // tell the two apart.
  return program_ && program_->wait_for_line(is_frame, timeout).has_value();
}

}  // namespace remote::app::window_testing
