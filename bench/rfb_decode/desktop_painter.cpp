/*
 * Fills the root window of an X display with a computed picture, either one photo-like image or a
 * mock desktop of photo, plain strip and text. Both painters compute all pixels in memory as
 * 0xRRGGBB values and hand them to one helper, which opens its own connection, uploads them and
 * closes it again. The random generators have fixed seeds, so a given size yields the same picture
 * on every run. False means that the display could not be opened.
 */
#include "bench/rfb_decode/desktop_painter.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace rfb_bench {

namespace {

bool put_pixels(const std::string& display_name, int width, int height, std::vector<std::uint32_t>& pixels) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    return false;
  }
  const int screen = DefaultScreen(display);
  // The image borrows the vector's memory, one 32-bit value per pixel with 24 bits of colour, so a
  // row is width * 4 bytes.
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), width, height, 32, width * 4);
  GC gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
  XPutImage(display, RootWindow(display, screen), gc, image, 0, 0, 0, 0, width, height);
  // Waits until the server has processed the upload, so the picture is in place when the function
  // returns.
  XSync(display, False);
  // XDestroyImage would free the pixel data, which the vector owns; clearing the pointer prevents
  // a double free.
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return true;
}

}  // namespace

bool paint_photo(const std::string& display_name, int width, int height) {
  std::mt19937 random(11);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double r = 128 + 100 * std::sin(x / 131.0) * std::cos(y / 77.0);
      const double g = 128 + 90 * std::sin((x + 2 * y) / 113.0);
      const double b = 128 + 80 * std::cos(x / 59.0 - y / 97.0);
      // Adds -3 to 3 to each channel. The clamp keeps a value within one byte, so it can't spill
      // into the neighbouring channel after the shift.
      const auto grain = [&](double v) { return static_cast<std::uint32_t>(std::clamp(v + int(random() % 7) - 3, 0.0, 255.0)); };
      pixels[static_cast<std::size_t>(y) * width + x] = grain(r) << 16 | grain(g) << 8 | grain(b);
    }
  }
  return put_pixels(display_name, width, height, pixels);
}

bool paint_desktop(const std::string& display_name, int width, int height) {
  std::mt19937 random(7);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x303840);
  // At 1280 x 800 the photo takes 853 x 533 pixels. The 40 rows below it keep the fill colour, and
  // the rest becomes text.
  const int photo_w = width * 2 / 3, photo_h = height * 2 / 3;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
      if (x < photo_w && y < photo_h) {
        const double r = 128 + 100 * std::sin(x / 97.0) * std::cos(y / 53.0);
        const double g = 128 + 90 * std::sin((x + y) / 71.0);
        const double b = 128 + 80 * std::cos(x / 41.0 - y / 67.0);
        const auto grain = [&](double v) { return static_cast<std::uint32_t>(std::clamp(v + int(random() % 9) - 4, 0.0, 255.0)); };
        p = grain(r) << 16 | grain(g) << 8 | grain(b);
      } else if (x >= photo_w || y >= photo_h + 40) {
        // Character cells of 9 × 18 with a glyph-like mark in most of them.
        const int cx = x % 9, cy = y % 18;
        // Constant within a cell, so it selects one mark per cell. Column 1, row 1 gives 7919 +
        // 104729 = 112648, remainder 8 by 11, so it has ink; remainder 0 leaves a blank.
        const unsigned cell = static_cast<unsigned>((x / 9) * 7919 + (y / 18) * 104729);
        // The bounds leave a margin between marks and keep the shift at 21 or less, within the 32
        // bits of `cell`.
        const bool ink = (cell % 11) != 0 && cx >= 1 && cx <= 7 && cy >= 3 && cy <= 14 &&
                         (((cell >> (cx + cy)) ^ (cx * cy)) & 3) == 0;
        p = ink ? 0x202020 : 0xffffff;
      }
    }
  }
  return put_pixels(display_name, width, height, pixels);
}

}  // namespace rfb_bench
