/*
 * Measures two kinds of session page frame without a network, by handing made-up data straight to
 * the painting code. The terminal case feeds a repeated block of shell-like text to a screen and,
 * between batches, paints and rasterizes it, timing the frames apart from the whole run. The
 * desktop case shows the app a new framebuffer snapshot, paints the page and rasterizes it, again
 * and again. In both, the renderer, rasterizer and frame are made once and reused, so set-up stays
 * out of the timing and caches carry over between frames.
 */
#include "bench/ui_frame/session_frames.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"

namespace bench::session_frames {
namespace {

using Clock = std::chrono::steady_clock;
using namespace remote::app;

constexpr std::size_t kFeedBytes = std::size_t{64} << 20;
constexpr std::size_t kChunkBytes = 16 * 1024;  // about what one SSH read hands the pump

// Shell-like output: plain lines, coloured and bold words, accented and wide characters,
// cursor moves and erases.
std::string mixed_output() {
  std::string block;
  // A line is 86 or 87 columns with the wide characters counted as two, so it wraps on an
  // 80-column screen and takes two rows. Sixteen lines need 32 rows, more than the 24 there are,
  // so the screen scrolls before the cursor next goes home.
  for (int line = 0; line < 64; ++line) {
    block += "drwxr-xr-x  2 user group 4096 Dec 13 21:17 \x1b[1;34mdirectory-" + std::to_string(line) +
             "\x1b[0m  \x1b[32mexecutable\x1b[0m café naïve 日本語 ✓\r\n";
    if (line % 16 == 15) {
      block += "\x1b[H\x1b[2K\x1b[38;5;200mprompt\x1b[0m $ \x1b[K";
    }
  }
  return block;
}

// Both measurements draw into a frame of this size. Without one there is nothing to measure, so a
// failure ends the program.
varn_ui::raster::Frame make_frame() {
  auto frame = varn_ui::raster::Frame::create(1280, 800);
  if (!frame) {
    std::fprintf(stderr, "%s\n", frame.error().c_str());
    std::exit(1);
  }
  return std::move(*frame);
}

}  // namespace

TerminalFigures terminal_streaming() {
  const varn_ui::text_render::TextRenderer text;
  varn_ui::raster::Rasterizer rasterizer(text);
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  auto frame = make_frame();
  const std::string block = mixed_output();
  // One screen takes the whole stream, so its contents and parser state carry over from chunk to
  // chunk and from frame to frame.
  remote::vt::TerminalScreen screen(80, 24);
  const varn_ui::scene::Rect window{0, 0, 1280, 800};
  const varn_ui::scene::Rect live{64, 48, 1280, 800};

  // Output arrives faster than frames: a frame is painted after every 64 chunks (1 MiB),
  // so 64 MiB makes 64 frames, each showing a fully rewritten screen.
  std::size_t fed = 0;
  std::size_t offset = 0;
  double frame_total = 0;
  int frames = 0;
  const auto start = Clock::now();
  while (fed < kFeedBytes) {
    for (int chunk = 0; chunk < 64 && fed < kFeedBytes; ++chunk) {
      std::string_view bytes(block);
      // A chunk stops at the end of the block, and the next starts again at offset 0. The block is
      // about 7.5 KB, less than kChunkBytes, so each call here feeds it whole.
      const std::size_t take = std::min(kChunkBytes, block.size() - offset);
      screen.feed(bytes.substr(offset, take));
      offset = (offset + take) % block.size();
      // Adds the bytes really fed, not the chunk limit, so the throughput is right for short
      // chunks too.
      fed += take;
    }
    // Leaves the feeding out of the frame time; building the scene, painting and rasterizing are
    // in it.
    const auto frame_start = Clock::now();
    varn_ui::scene::Scene scene;
    pages::session::paint_terminal(PaintContext{scene, text, colors, 1.0, window, live}, live, screen);
    rasterizer.render(scene, frame, 1.0, colors.background);
    frame_total += std::chrono::duration<double, std::milli>(Clock::now() - frame_start).count();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Megabytes are decimal: 64 MiB in one second comes to about 67.1 MB/s.
  return {frame_total / frames, static_cast<double>(fed) / 1e6 / seconds};
}

double new_desktop_picture_frame_ms() {
  const varn_ui::text_render::TextRenderer text;
  varn_ui::raster::Rasterizer rasterizer(text);
  const auto colors = varn_ui::tokens::colors::Colors::dark();
  auto frame = make_frame();

  remote::doc::ConnectionProfile desktop;
  desktop.id = varn_base::Uuid::generate_v4();
  desktop.name = "desktop";
  desktop.kind = remote::doc::ConnectionKind::Vnc;
  desktop.host = "127.0.0.1";
  desktop.port = 5900;
  RemoteApp app({desktop}, {});
  // The session is shown for the id of the profile given to the app just above, and its status is
  // set to connected without any server.
  app.show_session(desktop.id, DisplayOnlySession{remote::session::SessionStatus::connected()});

  // Two framebuffers taking turns, as a session thread's snapshots do: every frame brings
  // other pixels under a new id.
  constexpr std::uint16_t width = 1920;
  constexpr std::uint16_t height = 1080;
  std::array<std::shared_ptr<std::uint8_t[]>, 2> buffers;
  for (std::size_t b = 0; b < buffers.size(); ++b) {
    buffers[b] = std::make_shared<std::uint8_t[]>(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      // The second buffer is 40 ahead in this byte, modulo 256, so the two differ at each pixel:
      // at i = 250 they hold 250 and 34.
      buffers[b][i * 4] = static_cast<std::uint8_t>(i + b * 40);
      buffers[b][i * 4 + 1] = static_cast<std::uint8_t>(i >> 8);
      buffers[b][i * 4 + 2] = static_cast<std::uint8_t>(i >> 16);
      buffers[b][i * 4 + 3] = 255;
    }
  }
  std::uint64_t generation = 0;
  const varn_ui::scene::Rect window{0, 0, 1280, 800};
  auto one_frame = [&] {
    // Raised before use, so ids start at 1 and never repeat; odd ones show buffers[1], even ones
    // buffers[0].
    ++generation;
    app.frame().session_view.show_snapshot(
        remote::rfb::FramebufferSnapshot{buffers[generation % 2], generation, width, height});
    varn_ui::scene::Scene scene;
    // Cleared before painting so that one frame's regions do not carry over into the next.
    app.frame().hit_regions.clear();
    pages::session::paint(app.view(), PaintContext{scene, text, colors, 1.0, window, {64, 0, 1280, 800}});
    rasterizer.render(scene, frame, 1.0, colors.background);
  };
  // An untimed first frame, which takes the cost of filling the caches out of the mean of the 40
  // that follow.
  one_frame();
  constexpr int frames = 40;
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    one_frame();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

}  // namespace bench::session_frames
