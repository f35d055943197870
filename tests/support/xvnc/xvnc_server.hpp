#pragma once
// A real TigerVNC Xvnc on a display it picks itself and an RFB port on 127.0.0.1 chosen at run
// time, stopped when this goes away. Either without security or with VNC Authentication and a
// password file made by `vncpasswd -f`. Also paints on its X display for tests: solid
// rectangles and copied areas, drawn by a tiny Xlib client.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/support/child_process.hpp"

namespace test_support {

struct XvncOptions {
  std::uint16_t width = 320;
  std::uint16_t height = 240;
  std::optional<std::string> password;  // VNC Authentication when set, else security None
};

class XvncServer {
 public:
  // Fails with a message naming the package when Xvnc or vncpasswd is missing.
  static std::expected<std::unique_ptr<XvncServer>, std::string> start(const XvncOptions& options);

  XvncServer(const XvncServer&) = delete;
  XvncServer& operator=(const XvncServer&) = delete;
  ~XvncServer() = default;  // stops Xvnc before its directory goes

  std::uint16_t port() const { return port_; }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  std::string log() const;

  // Paints a solid rectangle on the root window (colour 0xRRGGBB) and waits until the server
  // has drawn it.
  std::expected<void, std::string> fill_rectangle(int x, int y, unsigned width, unsigned height,
                                                  std::uint32_t rgb);
  // Copies an area of the root window onto itself, which Xvnc reports as a copy.
  std::expected<void, std::string> copy_area(int source_x, int source_y, unsigned width, unsigned height,
                                             int x, int y);

 private:
  XvncServer() = default;

  std::unique_ptr<TempDir> dir_;
  std::optional<ChildProcess> process_;
  std::uint16_t port_ = 0;
  std::string display_;
};

}  // namespace test_support
