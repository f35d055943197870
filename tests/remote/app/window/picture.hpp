#pragma once
// A window's pixels as the X server holds them, or a frame as the rasterizer drew it, in one
// comparable form (0xRRGGBB per pixel; alpha plays no part on screen).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/raster/rasterizer.hpp"

namespace remote::app::window_testing {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // rows top to bottom

  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

// Reads the window's contents from the X server on `display` (XGetImage).
std::expected<Picture, std::string> capture_window(const std::string& display, unsigned long window);

Picture picture_of(const varn_ui::raster::Frame& frame);

struct Difference {
  std::size_t pixels = 0;  // pixels whose channels differ by more than the tolerance
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of those pixels, half-open
  bool sizes_differ = false;

  bool none() const { return pixels == 0 && !sizes_differ; }
  std::string describe() const;
};

// Two 0xRRGGBB pixels whose channels each differ by at most `tolerance`.
bool near(std::uint32_t a, std::uint32_t b, int tolerance);

// Pixels match when they are near (see above).
Difference compare(const Picture& a, const Picture& b, int tolerance = 2);

std::expected<void, std::string> write_png(const Picture& picture, const std::filesystem::path& path);

}  // namespace remote::app::window_testing
