/*
 * Brings up Xvnc on a free loopback port and draws on its root window through short-lived Xlib
 * connections. start() checks for the programs, makes the password file if one is wanted, then
 * tries up to five ports; an attempt counts only if Xvnc reports a display number through a pipe,
 * is still running and has logged its listener. The process writes its log into dir_, and members
 * are destroyed in reverse order, so dir_ outlives process_. Drawing needs display_, which is set
 * just before start() hands the server out.
 */
#include "tests/support/xvnc/xvnc_server.hpp"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/unique_fd.hpp"

namespace test_support {

namespace {

using namespace std::chrono_literals;

// `command -v` fails for an unknown name, and run_program() turns that into an error. The name
// goes into the shell text as it is, so it must be a plain word.
bool program_exists(const char* name) {
  return run_program({"sh", "-c", std::string("command -v ") + name}).has_value();
}

// A port that was free a moment ago; Xvnc failing to listen on it is retried with another.
std::expected<std::uint16_t, std::string> pick_free_port() {
  varn_base::UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address was zeroed, so bind asks for port 0 and the kernel picks one; getsockname then
  // tells which. The port is released when probe closes on return.
  if (!probe || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(std::string("cannot pick a free port: ") + std::strerror(errno));
  }
  return ntohs(address.sin_port);
}

// Reads the display number Xvnc writes to -displayfd once it accepts X clients.
std::optional<std::string> read_display_number(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is checked again between them.
    if (::poll(&ready, 1, 100) <= 0) {
      continue;
    }
    char buffer[32];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      return std::nullopt;  // Xvnc ended before it was ready
    }
    text.append(buffer, static_cast<std::size_t>(got));
    // The number may arrive in pieces: "1" followed by "2\n" gives "12".
    if (text.find('\n') != std::string::npos) {
      return text.substr(0, text.find('\n'));
    }
  }
  return std::nullopt;
}

// unique_ptr does not call its deleter for null, so a failed XOpenDisplay is never closed.
struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

std::expected<DisplayHandle, std::string> open_display(const std::string& name) {
  DisplayHandle display(XOpenDisplay(name.c_str()));
  if (!display) {
    return std::unexpected("cannot open X display " + name);
  }
  return display;
}

}  // namespace

std::expected<std::unique_ptr<XvncServer>, std::string> XvncServer::start(const XvncOptions& options) {
  if (!program_exists("Xvnc")) {
    return std::unexpected("Xvnc is missing: install the package tigervnc-standalone-server");
  }
  if (options.password && !program_exists("vncpasswd")) {
    return std::unexpected("vncpasswd is missing: install the package tigervnc-tools");
  }
  // The constructor is private, which std::make_unique cannot reach.
  std::unique_ptr<XvncServer> server(new XvncServer());
  server->dir_ = std::make_unique<TempDir>();
  std::vector<std::string> security = {"-SecurityTypes", "None"};
  if (options.password) {
    const auto password_file = (*server->dir_ / "passwd").string();
    // The password travels through standard input, so it does not show up among the process
    // arguments. The single quotes keep a directory name with spaces in one piece.
    auto made =
        run_program({"sh", "-c", "vncpasswd -f > '" + password_file + "'"}, {}, *options.password + "\n");
    if (!made) {
      return std::unexpected("vncpasswd -f failed: " + made.error());
    }
    security = {"-SecurityTypes", "VncAuth", "-PasswordFile", password_file};
  }

  std::string last_log;
  // Another process can take the port between the probe and Xvnc's own bind, so each attempt picks
  // a new one. An attempt may last 20 seconds.
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto port = pick_free_port();
    if (!port) {
      return std::unexpected(port.error());
    }
    int display_pipe[2];
    if (::pipe2(display_pipe, O_CLOEXEC) != 0) {
      return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    }
    // Owned from here on, so every early return and every new attempt closes both ends.
    varn_base::UniqueFd read_end(display_pipe[0]);
    varn_base::UniqueFd write_end(display_pipe[1]);
    const auto log_path = (*server->dir_ / "xvnc.log").string();
    std::vector<std::string> argv = {"Xvnc",
                                     "-displayfd",
                                     std::to_string(write_end.get()),
                                     "-rfbport",
                                     std::to_string(*port),
                                     "-interface",
                                     "127.0.0.1",
                                     "-geometry",
                                     std::to_string(options.width) + "x" + std::to_string(options.height),
                                     "-depth",
                                     "24",
                                     "-nolisten",
                                     "tcp",
                                     "-UseBlacklist=0",
                                     "-desktop",
                                     "remote-test"};
    argv.insert(argv.end(), security.begin(), security.end());
    // inherit_fd stays open in the child under the same number, which is why the number given to
    // -displayfd above is valid there.
    auto child = ChildProcess::spawn({.argv = argv, .output_path = log_path, .inherit_fd = write_end.get()});
    if (!child) {
      return std::unexpected(child.error());
    }
    write_end.reset();  // only Xvnc holds it now, so its end shows as end of file
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto display = read_display_number(read_end.get(), deadline);
    if (display) {
      // Xvnc logs its RFB listener during start-up, before it announces the display; a port
      // taken in the meantime shows up as no listener (and Xvnc ends).
      if (!child->poll_exit() && server->log().find("Listening for VNC connections") != std::string::npos) {
        server->process_.emplace(std::move(*child));
        server->port_ = *port;
        server->display_ = ":" + *display;
        return server;
      }
    }
    // Stopped before the log is read, so the text includes what Xvnc wrote while ending.
    child->stop();
    // Only the last attempt's reading is kept, for the final error.
    last_log = server->log();
  }
  return std::unexpected("Xvnc did not start:\n" + last_log);
}

// Reads the whole file on each call; a missing or unreadable log gives an empty string.
std::string XvncServer::log() const {
  std::ifstream in(*dir_ / "xvnc.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::expected<void, std::string> XvncServer::fill_rectangle(int x, int y, unsigned width, unsigned height,
                                                            std::uint32_t rgb) {
  // Each call opens its own connection, which the handle closes on every way out.
  auto display = open_display(display_);
  if (!display) {
    return std::unexpected(display.error());
  }
  Display* d = display->get();
  const int screen = DefaultScreen(d);
  XColor colour{};
  // X colour channels have 16 bits. Multiplying by 0x101 repeats the byte, so 0xff becomes 0xffff
  // and 0x80 becomes 0x8080; a plain shift would leave full white at 0xff00.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
  colour.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
  // Fills in colour.pixel, the value the drawing context needs.
  if (!XAllocColor(d, DefaultColormap(d, screen), &colour)) {
    return std::unexpected("cannot allocate an X colour");
  }
  GC gc = XCreateGC(d, RootWindow(d, screen), 0, nullptr);
  XSetForeground(d, gc, colour.pixel);
  XFillRectangle(d, RootWindow(d, screen), gc, x, y, width, height);
  XFreeGC(d, gc);
  // Xlib buffers requests; this sends them and waits until the server has processed them. False
  // keeps queued events.
  XSync(d, False);
  return {};
}

std::expected<void, std::string> XvncServer::copy_area(int source_x, int source_y, unsigned width,
                                                       unsigned height, int x, int y) {
  auto display = open_display(display_);
  if (!display) {
    return std::unexpected(display.error());
  }
  Display* d = display->get();
  const Window root = RootWindow(d, DefaultScreen(d));
  GC gc = XCreateGC(d, root, 0, nullptr);
  // The size is the same on both sides: a 64 by 32 area copied to (100, 50) covers x 100 to 163
  // and y 50 to 81.
  XCopyArea(d, root, root, gc, source_x, source_y, width, height, x, y);
  XFreeGC(d, gc);
  XSync(d, False);
  return {};
}

}  // namespace test_support
