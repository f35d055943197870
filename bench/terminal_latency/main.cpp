// Key-to-glyph latency: a key sent with XTest to a terminal window, typed into `cat` on the real
// sshd over loopback, until the first pixel of the window changes (polled with XShm). Remote's
// window and xterm running OpenSSH's ssh client share one Xvfb and one sshd, and their samples
// alternate, so a noisy machine slows both alike.
//
//   terminal_latency [samples]   (default 60 per terminal)
//
// Figures: the median and 90th percentile of each, and Remote's median over xterm's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/figure.hpp"
#include "remote/ssh/host_key_identity.hpp"
#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/sshd/sshd_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"
#include "tools/remote-ctl/control_client.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
// Both processes use this id: the launched program gets it in REMOTE_BENCH_PROFILE_ID, and main
// builds the connect command from it. It has to parse as a UUID, or the program exits with status
// 2 before it opens a window.
constexpr const char* kProfileId = "6f1c2a8e-51b0-4c7e-9d1a-0b5e7c3f2a10";

// Never returns, so callers can use a result straight after its check, and wait_for_window can end
// on a call to it without a return value.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "terminal_latency: %s\n", message.c_str());
  std::exit(1);
}

// One window's pixels through a shared-memory image: a poll is one XShmGetImage.
class WindowPixels {
 public:
  // The image is sized once, from the window's attributes at this moment, so the window must
  // already have its final size. wait_for_window provides for that.
  WindowPixels(Display* display, Window window) : display_(display), window_(window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
      fail("no window to watch");
    }
    // This makes only the image header, with no pixel memory. The segment is allocated afterwards
    // because its size needs bytes_per_line, which includes any row padding: at 4 bytes a pixel
    // and no padding, 800 x 600 takes 3200 * 600 = 1,920,000 bytes.
    image_ = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                             &shm_, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    // One address goes to two places: shm_ for the extension and image_->data for the reads in
    // take and differs_from.
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    // The server writes the pixels into the segment, so it cannot be attached read-only.
    shm_.readOnly = False;
    XShmAttach(display, &shm_);
    XSync(display, False);  // attached on the server's side before the segment is marked
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    size_ = static_cast<std::size_t>(image_->bytes_per_line) * image_->height;
  }
  // The server lets go of the segment first, then the image header is freed, then this process
  // unmaps the memory. The display must still be open here, which is why main resets the pixels
  // before XCloseDisplay.
  ~WindowPixels() {
    XShmDetach(display_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  }
  // A copy would detach the same segment and free the same image a second time.
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  // Returns a copy, because the next poll overwrites the shared image.
  std::vector<char> take() {
    if (XShmGetImage(display_, window_, image_, 0, 0, AllPlanes) == False) {
      fail("XShmGetImage failed");
    }
    return {image_->data, image_->data + size_};
  }
  // Compares inside the shared image without copying it, which keeps each poll of the timed loop
  // short. One changed byte anywhere in the window counts, so the caller passes a picture from
  // settled, taken from this same window.
  bool differs_from(const std::vector<char>& before) {
    XShmGetImage(display_, window_, image_, 0, 0, AllPlanes);
    return std::memcmp(image_->data, before.data(), size_) != 0;
  }

 private:
  Display* display_;
  Window window_;
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  std::size_t size_ = 0;
};

// Searches depth first and returns the first window whose title equals the name exactly, or 0 if
// there is none. A window without a title is not a match, but its children are still searched.
Window find_window(Display* display, Window root, const std::string& name) {
  char* title = nullptr;
  if (XFetchName(display, root, &title) != 0 && title != nullptr) {
    const bool match = name == title;
    XFree(title);
    if (match) {
      return root;
    }
  }
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  // The root parameter doubles as the output for the tree's root window; its old value is not
  // needed after this call.
  if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count && found == 0; ++i) {
      found = find_window(display, children[i], name);
    }
    XFree(children);
  }
  return found;
}

// A window is found by its name as soon as it exists; it is watched once it is shown at its size.
Window wait_for_window(Display* display, const std::string& name) {
  const auto until = Clock::now() + 30s;
  while (Clock::now() < until) {
    if (const Window window = find_window(display, DefaultRootWindow(display), name)) {
      XWindowAttributes attributes{};
      // Existing is not enough: an unmapped window has no pixels to read, and one still at a tiny
      // initial size would fix the image at that size. Until both conditions hold, the search
      // starts again every 20 ms.
      if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
          attributes.width > 100 && attributes.height > 100) {
        return window;
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  fail("no window named " + name);
}

// A terminal under test: its window, where keys go, and its pixels.
struct Terminal {
  std::string name;
  Window window;
  // Empty until both windows have been found, and reset by hand before the display closes.
  std::unique_ptr<WindowPixels> pixels;
  std::vector<double> samples;  // milliseconds
  // Counts the keys sent since the last Return, whether or not their glyph was seen.
  int typed = 0;                // characters on the current line
};

// XTest keys go to whichever window has the focus, so focus must come first. The release follows
// at once so that the key does not repeat, and the flush sends both without waiting for a reply,
// which would add to the measured time.
void press(Display* display, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
}

// Waits until the window's pixels have held still for 100 ms (a cursor blink or a late redraw
// would otherwise count as the glyph).
std::vector<char> settled(Terminal& terminal) {
  std::vector<char> last = terminal.pixels->take();
  auto still_since = Clock::now();
  // The cap keeps a window that never rests from blocking the run: after 5 s its latest picture is
  // returned as it is.
  const auto until = Clock::now() + 5s;
  while (Clock::now() - still_since < 100ms && Clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    std::vector<char> now = terminal.pixels->take();
    if (now != last) {
      last = std::move(now);
      // Each change restarts the 100 ms wait, so a redraw seen at 60 ms puts the earliest return
      // at about 160 ms.
      still_since = Clock::now();
    }
  }
  return last;
}

// The sync waits until the server has handled the focus change, so the next key cannot reach the
// other terminal.
void focus(Display* display, Terminal& terminal) {
  XSetInputFocus(display, terminal.window, RevertToParent, CurrentTime);
  XSync(display, False);
}

// Adds one latency to terminal.samples, or none if the key shows nothing within 2 s, so the list
// can be shorter than the number of calls.
void sample(Display* display, Terminal& terminal) {
  focus(display, terminal);
  if (terminal.typed >= 40) {
    press(display, XK_Return);  // cat echoes the line back; a fresh line keeps clear of the edge
    terminal.typed = 0;
  }
  // Taken after a possible Return, so that the echoed line and the cursor's move are over before
  // the clock starts.
  const std::vector<char> before = settled(terminal);
  const auto sent = Clock::now();
  press(display, XK_a);
  ++terminal.typed;
  const auto until = sent + 2s;
  while (!terminal.pixels->differs_from(before)) {
    if (Clock::now() > until) {
      Window focused = 0;
      int revert = 0;
      // The focus is reported to tell a key that went to another window from a slow redraw.
      XGetInputFocus(display, &focused, &revert);
      std::fprintf(stderr, "terminal_latency: %s showed nothing within 2 s (focus %lu, window %lu)\n",
                   terminal.name.c_str(), focused, terminal.window);
      return;
    }
  }
  terminal.samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 60;
  // The screen is wide enough for two windows side by side: xterm is placed at x = 1300, since
  // pixels read from a covered window would not be its own.
  auto xvfb = test_support::XvfbServer::start(2600, 1000);
  if (!xvfb) {
    fail(xvfb.error());
  }
  auto sshd = test_support::SshdServer::start();
  if (!sshd) {
    fail(sshd.error());
  }
  test_support::TempDir home;
  const std::string port = std::to_string((*sshd)->port());

  // Remote trusts the server's key in its own store; ssh in a known_hosts file.
  ssh_key raw = nullptr;
  if (ssh_pki_import_pubkey_file((*sshd)->host_public_key().c_str(), &raw) != SSH_OK) {
    fail("cannot read the server's host key");
  }
  remote::ssh::KeyHandle host_key(raw);
  const auto identity = remote::ssh::host_key_identity(host_key.get());
  const auto known_hosts = home.path() / "known-hosts.json";
  // The entry is stored under the same host and port as the saved profile, so the connection finds
  // the key already trusted.
  if (!identity || !remote::ssh::trust_host_key(known_hosts, "127.0.0.1", (*sshd)->port(), *identity)) {
    fail("cannot trust the server's host key");
  }

  const std::string display = "DISPLAY=" + xvfb->display();
  // The program is looked for beside this executable, through argv[0].
  const std::filesystem::path program = std::filesystem::path(argv[0]).parent_path() / "terminal-latency-program";
  const auto socket = home.path() / "control.sock";
  auto remote = test_support::ChildProcess::spawn(
      {.argv = {program.string()},
       .extra_env = {display, "HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
                     "XDG_STATE_HOME=" + (home.path() / "state").string(), "XDG_RUNTIME_DIR=" + home.path().string(),
                     "REMOTE_CONTROL_SOCKET=" + socket.string(), "REMOTE_LIVE_SESSIONS=1",
                     "REMOTE_SSH_PASSWORD=" + std::string(test_support::SshdServer::kPassword),
                     "REMOTE_SSH_KNOWN_HOSTS=" + known_hosts.string(), "REMOTE_BENCH_SSH_PORT=" + port,
                     "REMOTE_BENCH_SSH_USER=" + std::string(test_support::SshdServer::kUser),
                     "REMOTE_BENCH_PROFILE_ID=" + std::string(kProfileId), "WAYLAND_DISPLAY="},
       .output_path = (home.path() / "remote.log").string()});
  if (!remote) {
    fail(remote.error());
  }
  std::optional<remote::control::ControlClient> control;
  // The socket appears some time after the process starts, so connecting is retried every 50 ms
  // for up to 30 s.
  for (auto until = Clock::now() + 30s; !control && Clock::now() < until; std::this_thread::sleep_for(50ms)) {
    if (auto connected = remote::control::ControlClient::connect(socket)) {
      control.emplace(std::move(*connected));
    }
  }
  if (!control) {
    fail("the program's control socket never answered");
  }
  // Retries until the program answers ok, because a command may not be available yet: the
  // confirmation can be accepted only once connecting has brought it up.
  const auto invoke = [&](const std::string& id) {
    for (auto until = Clock::now() + 15s; Clock::now() < until; std::this_thread::sleep_for(50ms)) {
      const auto answer = control->ask({{"request", "invoke"}, {"id", id}}, 10s);
      if (answer && answer->value("ok", false)) {
        return;
      }
    }
    fail("cannot invoke " + id);
  };
  invoke(std::string("remote.connection:") + kProfileId + ":connect");
  invoke("remote.confirmation.confirm");
  for (auto until = Clock::now() + 30s;; std::this_thread::sleep_for(50ms)) {
    const auto status = control->ask({{"request", "status"}}, 10s);
    // Missing fields fall back to an empty object or null. The is_object check below must come
    // before value, which throws on anything that is not an object.
    const nlohmann::json session = status ? status->value("result", nlohmann::json::object()).value("session", nlohmann::json()) : nlohmann::json();
    if (session.is_object() && session.value("state", "") == "connected") {
      break;
    }
    if (Clock::now() > until) {
      fail("the session never connected: " + (status ? status->dump() : status.error()));
    }
  }

  const auto client_key = (*sshd)->client_key(test_support::ClientKey::Ed25519);
  // A command such as cat gets no terminal from ssh by default, and without one typed keys would
  // not be echoed; -tt forces it. BatchMode makes a failed login end instead of waiting at a
  // prompt.
  auto xterm = test_support::ChildProcess::spawn(
      {.argv = {"xterm", "-T", "latency-xterm", "-geometry", "140x34+1300+0", "-fa", "DejaVu Sans Mono", "-fs", "11", "-e",
                "ssh", "-F", "/dev/null", "-tt", "-p", port, "-i", client_key.string(), "-o", "IdentitiesOnly=yes",
                "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                "UserKnownHostsFile=" + (home.path() / "known_hosts").string(),
                std::string(test_support::SshdServer::kUser) + "@127.0.0.1", "cat"},
       .extra_env = {display},
       .output_path = (home.path() / "xterm.log").string()});
  if (!xterm) {
    fail(xterm.error() + " (install xterm and openssh-client)");
  }

  Display* x = XOpenDisplay(xvfb->display().c_str());
  if (x == nullptr || XShmQueryExtension(x) == False) {
    fail("no X display with the MIT-SHM extension");
  }
  Terminal terminals[2] = {{"remote", wait_for_window(x, "Remote"), nullptr, {}},
                           {"xterm", wait_for_window(x, "latency-xterm"), nullptr, {}}};
  for (Terminal& terminal : terminals) {
    terminal.pixels = std::make_unique<WindowPixels>(x, terminal.window);
  }
  // Remote's shell runs cat the way the user would start it; xterm's ssh runs it directly.
  focus(x, terminals[0]);
  // The output of these keys is not measured, since the first sample waits for the window to
  // settle.
  for (const KeySym key : {XK_c, XK_a, XK_t, XK_Return}) {
    press(x, key);
  }
  // Three extra rounds warm up both terminals: the default of 60 makes 63 rounds.
  for (int i = 0; i < samples + 3; ++i) {
    for (Terminal& terminal : terminals) {
      sample(x, terminal);
    }
  }
  for (Terminal& terminal : terminals) {
    // Drops the first three recorded samples, or all if there are fewer. Timeouts are not
    // recorded, so 63 rounds with 2 timeouts leave 61 - 3 = 58.
    terminal.samples.erase(terminal.samples.begin(), terminal.samples.begin() + std::min<std::ptrdiff_t>(
                                                                                    3, terminal.samples.size()));
    bench::print_figure("key_to_glyph_" + terminal.name + "_median", percentile(terminal.samples, 0.5), "ms");
    bench::print_figure("key_to_glyph_" + terminal.name + "_p90", percentile(terminal.samples, 0.9), "ms");
    bench::print_figure("key_to_glyph_" + terminal.name + "_samples", static_cast<double>(terminal.samples.size()),
                        "count");
  }
  // The median is 0 when xterm has no samples left; the ratio is then printed as 0 instead of
  // dividing by it.
  const double xterm_median = percentile(terminals[1].samples, 0.5);
  bench::print_figure("key_to_glyph_remote_over_xterm", xterm_median > 0 ? percentile(terminals[0].samples, 0.5) / xterm_median : 0,
                      "ratio");
  for (Terminal& terminal : terminals) {
    terminal.pixels.reset();
  }
  XCloseDisplay(x);
  return 0;
}
