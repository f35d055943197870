// rfb-capture HOST PORT ENCODINGS OUT.rfb [DISPLAY]: records what a VNC server sends (from its
// version string on) while the client offers only ENCODINGS (comma-separated numbers, best
// first). With DISPLAY, first paints a test picture there (its randomness seeded by ENCODINGS) (noise, solid blocks, a
// two-colour "text" area, a copied area) one step per update, so that the server uses every
// part of the encoding. Ends when the server has been quiet for half a second; the file is a
// fixture for the differential decoding tests, which replay it into two decoders.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/tcp_connect.hpp"
#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/security.hpp"
#include "remote/rfb/server_init.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/version.hpp"
#include "remote/rfb/wire.hpp"

namespace {

using namespace remote::rfb;
using namespace std::chrono_literals;

// One step of the test picture per call; false once all are painted.
bool paint_step(Display* display, int step, int width, int height, unsigned seed) {
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  GC gc = XCreateGC(display, root, 0, nullptr);
  std::mt19937 random(seed * 31 + static_cast<unsigned>(step));
  bool painted = true;
  switch (step) {
    case 0: {  // smooth noise over the left half: JPEG and raw-ish tiles
      const int w = width / 2, h = height;
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          pixels[static_cast<std::size_t>(y) * w + x] =
              ((x * 5 + random() % 16) & 0xff) << 16 | ((y * 7 + random() % 16) & 0xff) << 8 | ((x * y + random() % 16) & 0xff);
        }
      }
      XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                   reinterpret_cast<char*>(pixels.data()), w, h, 32, w * 4);
      XPutImage(display, root, gc, image, 0, 0, 0, 0, w, h);
      image->data = nullptr;
      XDestroyImage(image);
      break;
    }
    case 1:  // solid blocks: fills and solid tiles
      for (int i = 0; i < 6; ++i) {
        XSetForeground(display, gc, random() & 0xffffff);
        XFillRectangle(display, root, gc, width / 2 + static_cast<int>(random() % (width / 2)),
                       static_cast<int>(random() % height), 5 + random() % 30, 5 + random() % 20);
      }
      break;
    case 2:  // two-colour glyph-like marks: palettes and runs
      XSetForeground(display, gc, 0xffffff);
      XFillRectangle(display, root, gc, width / 2, 0, width / 2, height / 2);
      XSetForeground(display, gc, 0x202020);
      for (int i = 0; i < 200; ++i) {
        XFillRectangle(display, root, gc, width / 2 + static_cast<int>(random() % (width / 2 - 2)),
                       static_cast<int>(random() % (height / 2 - 3)), 1 + random() % 2, 1 + random() % 3);
      }
      break;
    case 3:  // a few colours in stripes: many-colour palettes
      for (int i = 0; i < 12; ++i) {
        XSetForeground(display, gc, (random() % 5) * 0x303030 + 0x102040);
        XFillRectangle(display, root, gc, width / 2, height / 2 + i * 2, width / 2, 2);
      }
      break;
    case 4:  // a copied area
      XCopyArea(display, root, root, gc, 0, 0, width / 4, height / 4, width / 2, height / 2 + 8);
      break;
    default:
      painted = false;
  }
  XFreeGC(display, gc);
  XSync(display, False);
  return painted;
}

std::vector<std::int32_t> parse_encodings(std::string_view text) {
  std::vector<std::int32_t> list;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    std::int32_t value = 0;
    std::from_chars(item.data(), item.data() + item.size(), value);
    list.push_back(value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: rfb-capture HOST PORT ENCODINGS OUT.rfb [DISPLAY]\n");
    return 2;
  }
  std::uint16_t port = 0;
  std::from_chars(argv[2], argv[2] + std::string_view(argv[2]).size(), port);
  std::atomic<bool> never_dropped{false};
  varn_base::ConnectionWatch watch({}, never_dropped);
  auto socket = varn_base::connect_tcp(argv[1], port, watch);
  if (!socket) {
    std::fprintf(stderr, "rfb-capture: cannot connect: %s\n", socket.error().text.c_str());
    return 1;
  }
  SocketStream socket_stream(std::move(*socket), &watch);
  RecordingStream stream(socket_stream);
  auto minor = exchange_versions(stream);
  if (!minor || !perform_security_handshake(stream, *minor, std::nullopt) || !send_client_init(stream)) {
    std::fprintf(stderr, "rfb-capture: handshake failed\n");
    return 1;
  }
  auto init = read_server_init(stream);
  if (!init || !send_set_pixel_format(stream)) {
    std::fprintf(stderr, "rfb-capture: no ServerInit\n");
    return 1;
  }
  const auto encodings = parse_encodings(argv[3]);
  std::vector<std::uint8_t> set_encodings = {2, 0, 0, static_cast<std::uint8_t>(encodings.size())};
  for (std::int32_t e : encodings) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      set_encodings.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(e) >> shift));
    }
  }
  (void)stream.write_all(set_encodings);
  Display* display = argc == 6 ? XOpenDisplay(argv[5]) : nullptr;
  // Each encoding list paints its own picture, so that a capture after another still changes
  // the screen.
  const unsigned seed = static_cast<unsigned>(std::hash<std::string_view>()(argv[3]));
  int step = 0;

  Framebuffer framebuffer(init->width, init->height);
  DecoderState decoders;
  (void)send_update_request(stream, {false, 0, 0, init->width, init->height});
  int updates = 0;
  auto last_message = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last_message < 500ms) {
    auto ready = socket_stream.wait_readable(50ms, std::nullopt);
    if (!ready) {
      break;
    }
    if (*ready != SocketStream::Readiness::server_data) {
      continue;
    }
    auto type = wire::read_u8(stream);
    if (!type) {
      break;
    }
    auto message = dispatch_server_message(stream, *type, framebuffer, decoders);
    if (!message) {
      std::fprintf(stderr, "rfb-capture: %s\n", message.error().message.c_str());
      return 1;
    }
    last_message = std::chrono::steady_clock::now();
    if (message->update) {
      ++updates;
      if (display != nullptr && paint_step(display, step, init->width, init->height, seed)) {
        ++step;
      }
      (void)send_update_request(stream, {true, 0, 0, framebuffer.width(), framebuffer.height()});
    }
  }
  if (display != nullptr) {
    XCloseDisplay(display);
  }
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(stream.recorded().data()), static_cast<std::streamsize>(stream.recorded().size()));
  std::printf("recorded %zu bytes, %d updates, %d painting steps\n", stream.recorded().size(), updates, step);
  return out ? 0 : 1;
}
