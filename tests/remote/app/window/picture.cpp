/*
 * Turns a window on the X server and a rasterized frame into the same 0xRRGGBB form, so that
 * compare() can judge them pixel by pixel. capture_window() opens its own connection for each call
 * and reads the channel layout from the image's masks, while picture_of() copies the frame's
 * channels directly. compare() yields a count and a bounding box that describe() puts into words,
 * and write_png() saves a picture for inspection.
 */
#include "tests/remote/app/window/picture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace remote::app::window_testing {
namespace {

// Xlib's default handler ends the process on a protocol error (a window that went away): report
// it as a failed capture instead. The last error's code is kept until the next capture.
int last_error = 0;
// Xlib ignores the return value; returning at all is what keeps the process alive.
int remember_error(Display*, XErrorEvent* event) {
  last_error = event->error_code;
  return 0;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

// The shift that moves a channel mask's lowest bit to bit 0.
int shift_of(unsigned long mask) {
  int shift = 0;
  // A mask of 0xFF00 takes eight rounds and gives 8. The test for zero keeps an empty mask from
  // looping forever.
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFFU); }

}  // namespace

std::expected<Picture, std::string> capture_window(const std::string& display_name, unsigned long window) {
  // The handler and last_error belong to the whole process, not to this display, so captures must
  // not overlap on several threads.
  XSetErrorHandler(remember_error);
  last_error = 0;
  // Declared before the image, so on every return the image is destroyed first and the connection
  // closed after it.
  const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(display_name.c_str()));
  if (!display) {
    return std::unexpected("cannot open X display " + display_name);
  }
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display.get(), window, &attributes) == 0) {
    return std::unexpected("no window " + std::to_string(window) + " on " + display_name);
  }
  const std::unique_ptr<XImage, ImageDestroyer> image(XGetImage(
      display.get(), window, 0, 0, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
      AllPlanes, ZPixmap));
  // XGetImage waits for the server's reply, so its error has reached the handler by now. A window
  // that shrank after its attributes were read ends up here, since the requested area no longer
  // fits.
  if (!image || last_error != 0) {
    return std::unexpected("XGetImage failed for window " + std::to_string(window) + " (X error " +
                           std::to_string(last_error) + ")");
  }
  const int red = shift_of(image->red_mask);
  const int green = shift_of(image->green_mask);
  const int blue = shift_of(image->blue_mask);
  Picture picture{attributes.width, attributes.height, {}};
  picture.rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long pixel = XGetPixel(image.get(), x, y);
      // Each mask picks out a channel wherever the server keeps it, and the shift brings it down
      // to 0..255 for 8-bit channels. With red in the low byte and blue in the high one, 0x112233
      // becomes 0x332211.
      const auto r = static_cast<std::uint32_t>((pixel & image->red_mask) >> red);
      const auto g = static_cast<std::uint32_t>((pixel & image->green_mask) >> green);
      const auto b = static_cast<std::uint32_t>((pixel & image->blue_mask) >> blue);
      picture.rgb.push_back((r << 16) | (g << 8) | b);
    }
  }
  return picture;
}

Picture picture_of(const varn_ui::raster::Frame& frame) {
  Picture picture{frame.width(), frame.height(), {}};
  picture.rgb.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const auto p = frame.pixel_at(x, y);
      picture.rgb.push_back((std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b);
    }
  }
  return picture;
}

std::string Difference::describe() const {
  // With different sizes no pixel was compared, so the count and bounds would say nothing.
  if (sizes_differ) {
    return "the pictures differ in size";
  }
  return std::to_string(pixels) + " pixels differ within (" + std::to_string(x0) + ", " + std::to_string(y0) +
         ")-(" + std::to_string(x1) + ", " + std::to_string(y1) + ")";
}

// The limit is inclusive and holds for each channel by itself: at tolerance 2, 0x101010 is near
// 0x121212 but not 0x131010.
bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (const int shift : {16, 8, 0}) {
    if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance) {
      return false;
    }
  }
  return true;
}

Difference compare(const Picture& a, const Picture& b, int tolerance) {
  Difference difference;
  // Returning here also keeps b.at() within its vector in the loops below.
  if (a.width != b.width || a.height != b.height) {
    difference.sizes_differ = true;
    return difference;
  }
  // The minimums start past the last pixel so that the first difference replaces them. A single
  // difference at (5, 7) gives (5, 7)-(6, 8), as the upper bounds are half-open.
  difference.x0 = a.width;
  difference.y0 = a.height;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!near(a.at(x, y), b.at(x, y), tolerance)) {
        ++difference.pixels;
        difference.x0 = std::min(difference.x0, x);
        difference.y0 = std::min(difference.y0, y);
        difference.x1 = std::max(difference.x1, x + 1);
        difference.y1 = std::max(difference.y1, y + 1);
      }
    }
  }
  if (difference.pixels == 0) {
    // Without a difference x0 and y0 still hold the picture's size; this makes the bounds empty at
    // the origin.
    difference.x0 = difference.y0 = 0;
  }
  return difference;
}

std::expected<void, std::string> write_png(const Picture& picture, const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  // cairo returns an error surface and never null, so it can be owned before its status is
  // checked.
  const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> owned(surface, cairo_surface_destroy);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("cannot create a " + std::to_string(picture.width) + "x" +
                           std::to_string(picture.height) + " surface");
  }
  // cairo requires a flush before its pixels are touched directly and mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    // The stride is in bytes and may exceed width * 4, so each row's start is computed from it.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < picture.width; ++x) {
      row[x] = picture.at(x, y);  // RGB24 keeps the same 0x00RRGGBB layout in a native word
    }
  }
  cairo_surface_mark_dirty(surface);
  if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected("cannot write " + path.string());
  }
  return {};
}

}  // namespace remote::app::window_testing
