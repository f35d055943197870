// rfb-snapshot HOST PORT OUT.png: connects like the application does (VncSession, password
// from REMOTE_VNC_PASSWORD), waits for the first real update (generation 1 or more) or 10
// seconds, writes that picture as an RGBA PNG and prints the final status and the size.
// For looking at what a real server sends without the window.
#include <png.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "remote/rfb/vnc_session.hpp"

namespace {

using remote::rfb::FramebufferSnapshot;
using remote::session::SessionStatus;

constexpr auto kWaitForFrame = std::chrono::seconds(10);

bool write_png(const FramebufferSnapshot& frame, const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = frame.width;
  image.height = frame.height;
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path, 0, frame.pixels.get(), frame.width * 4, nullptr)) {
    std::fprintf(stderr, "rfb-snapshot: cannot write %s: %s\n", path, image.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  const std::string_view port_text = argc == 4 ? argv[2] : "";
  const auto parsed = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (argc != 4 || parsed.ec != std::errc() || parsed.ptr != port_text.data() + port_text.size()) {
    std::fprintf(stderr, "usage: rfb-snapshot HOST PORT OUT.png   (password from REMOTE_VNC_PASSWORD)\n");
    return 2;
  }
  auto session = remote::rfb::VncSession::start(
      remote::rfb::VncConnectParams::with_password_from_environment(argv[1], port));
  if (!session) {
    std::fprintf(stderr, "rfb-snapshot: %s\n", session.error().c_str());
    return 1;
  }

  std::optional<std::uint64_t> last_seen;
  std::optional<FramebufferSnapshot> frame;
  const auto deadline = std::chrono::steady_clock::now() + kWaitForFrame;
  while (std::chrono::steady_clock::now() < deadline &&
         session->status().state != SessionStatus::State::Failed) {
    if (auto newer = session->take_frame(last_seen)) {
      frame = std::move(newer);
    }
    if (frame && frame->generation >= 1) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::printf("status: %s\n", describe(session->status()).c_str());
  if (auto size = session->framebuffer_size()) {
    std::printf("framebuffer: %ux%u\n", unsigned{size->width}, unsigned{size->height});
  }
  if (!frame || frame->generation == 0) {
    std::fprintf(stderr, "rfb-snapshot: no update arrived\n");
    return 1;
  }
  if (!write_png(*frame, argv[3])) {
    return 1;
  }
  std::printf("wrote %s (generation %llu)\n", argv[3], static_cast<unsigned long long>(frame->generation));
  return 0;
}
