// Frame cost of the window platform: building and rasterizing a 1280 x 800 frame with 100 text
// runs, 50 rounded rectangles and one 1920 x 1080 picture, at scale 1 and 2; and the time from
// process start to the first presented frame of a real window under Xvfb; and the session page
// with a streaming terminal and with a new remote picture every frame.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/figure.hpp"
#include "bench/ui_frame/session_frames.hpp"
#include "platform/ui/raster/rasterizer.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace varn_ui;

// Opaque RGBA-sized pixels, 4 bytes each, 8,294,400 in all. The id is what tells one picture from
// another, as frame_ms relies on.
scene::ImageData make_picture(std::uint64_t id) {
  constexpr std::uint32_t width = 1920;
  constexpr std::uint32_t height = 1080;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->data() + (std::size_t{y} * width + x) * 4;
      // The casts keep the low 8 bits, which gives a pattern that varies in both directions: at x
      // = 300, y = 5 the first three bytes are 44, 5 and 41.
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  return scene::ImageData{id, width, height, std::move(pixels)};
}

// Draws back to front: the background must come first or it would cover the rest. Coordinates are
// the same at each scale, which is applied only when the scene is rendered.
scene::Scene build_frame(const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
                         const scene::ImageData& picture) {
  scene::Scene scene;
  scene.fill_rect({0, 0, 1280, 800}, colors.background);
  // The four numbers are edges, not a size: the picture is drawn 940 x 529, which keeps its 16:9
  // shape at a little under half size.
  scene.draw_image(picture, {320, 60, 1260, 589});
  for (int i = 0; i < 50; ++i) {
    const double x = 16 + (i % 5) * 60.0;
    // Whole-number division gives the row, for 5 columns by 10 rows. The last one, i = 49, starts
    // at (256, 700) and ends at x = 308, clear of the picture at 320.
    const double y = 16 + (i / 5) * 76.0;
    scene.fill_rounded_rect(scene::Rect::from_size(x, y, 52, 64), 12, colors.panel);
  }
  for (int i = 0; i < 100; ++i) {
    // Four columns of 25 rows; the last run, i = 99, starts at (920, 780), still inside the frame.
    // Rows are 7.5 apart with 13-unit text, so neighbours overlap.
    const double x = 20 + (i % 4) * 300.0;
    const double y = 600 + (i / 4) * 7.5;
    // Each run has its own text, and the weight cycles through three values.
    text.draw_text_weighted(scene, "Saved connection " + std::to_string(i) + " · 10.0.0." + std::to_string(i),
                            {x, y}, 13, static_cast<varn_ui::scene::FontWeight>(i % 3), colors.text);
  }
  return scene;
}

// Returns the mean over 20 frames, counting both the building of the scene and its rasterizing.
// The renderer, rasterizer and frame live through the whole call, so what they cache in the
// warm-up serves the timed frames.
double frame_ms(double scale, bool new_picture_every_frame) {
  const text_render::TextRenderer text;
  raster::Rasterizer rasterizer(text);
  const auto colors = tokens::colors::Colors::dark();
  // The frame is sized in device pixels: scale 2 makes it 2560 x 1600, four times the pixels of
  // scale 1.
  auto frame = raster::Frame::create(static_cast<int>(1280 * scale), static_cast<int>(800 * scale));
  if (!frame) {
    std::fprintf(stderr, "%s\n", frame.error().c_str());
    std::exit(1);
  }
  scene::ImageData picture = make_picture(1);
  auto one_frame = [&] {
    if (new_picture_every_frame) {
      ++picture.id;  // same pixels under a new id: the rasterizer must convert it again
    }
    const scene::Scene scene = build_frame(text, colors, picture);
    rasterizer.render(scene, *frame, scale, colors.background);
  };
  one_frame();  // warm-up: fonts, glyph caches, the first picture conversion
  constexpr int frames = 20;
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    one_frame();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

// Returns the mean of three launches, or nothing if the display, a launch or a frame fails; one
// failed run discards the earlier ones. The reason goes to stderr, so the figures on stdout stay
// clear of it.
std::optional<double> first_frame_ms() {
  auto server = test_support::XvfbServer::start();
  if (!server) {
    std::fprintf(stderr, "first_frame_ms skipped: %s\n", server.error().c_str());
    return std::nullopt;
  }
  const char* binary = std::getenv("REMOTE_BINARY_DIR");
  const std::string program = std::string(binary ? binary : ".") + "/tests/platform/ui/demo/ui-demo";
  constexpr int runs = 3;
  double total = 0.0;
  for (int i = 0; i < runs; ++i) {
    // Started before the spawn, so that creating and loading the process count too.
    const auto start = Clock::now();
    auto child =
        test_support::ChildProcess::spawn({.argv = {program},
                                           .extra_env = {"DISPLAY=" + server->display(), "VARN_UI_TRACE=1"},
                                           .capture_stdout = true});
    if (!child) {
      std::fprintf(stderr, "first_frame_ms skipped: %s\n", child.error().c_str());
      return std::nullopt;
    }
    // The trace line in the child's output marks the frame, so the time also includes the line's
    // way through the pipe.
    const auto line = child->wait_for_line(
        [](const std::string& l) { return l.starts_with("varn_ui frame "); }, std::chrono::seconds(30));
    if (!line) {
      std::fprintf(stderr, "first_frame_ms skipped: %s presented no frame\n", program.c_str());
      return std::nullopt;
    }
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  return total / runs;
}

}  // namespace

int main() {
  bench::print_figure("frame_ms_scale1", frame_ms(1.0, false), "ms");
  bench::print_figure("frame_ms_scale2", frame_ms(2.0, false), "ms");
  // Differs from the first figure only in the picture's new id each frame, so the gap between the
  // two is the cost of converting the picture.
  bench::print_figure("frame_ms_scale1_new_picture", frame_ms(1.0, true), "ms");
  const auto terminal = bench::session_frames::terminal_streaming();
  bench::print_figure("session_terminal_streaming_frame_ms", terminal.frame_ms, "ms");
  bench::print_figure("session_terminal_feed_throughput", terminal.feed_mb_per_s, "MB/s");
  bench::print_figure("session_vnc_new_picture_fit_frame_ms", bench::session_frames::new_desktop_picture_frame_ms(),
                      "ms");
  // A skipped measurement prints no figure, and the exit status is still 0.
  if (const auto first = first_frame_ms()) {
    bench::print_figure("first_frame_ms", *first, "ms");
  }
  return 0;
}
