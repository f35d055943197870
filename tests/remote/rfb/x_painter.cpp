/*
 * Opens its own connection to the named display, copies the pixels to the root window and closes
 * the connection again. A display that can't be opened gives false.
 */
#include "tests/remote/rfb/x_painter.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace rfb_test {

bool put_image(const std::string& display_name, int x, int y, int width, int height,
               std::vector<std::uint32_t> pixels) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) {
    return false;
  }
  const int screen = DefaultScreen(display);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                               reinterpret_cast<char*>(pixels.data()), width, height, 32, width * 4);
  GC gc = XCreateGC(display, RootWindow(display, screen), 0, nullptr);
  XPutImage(display, RootWindow(display, screen), gc, image, 0, 0, x, y, width, height);
  // XSync waits until the server has handled the request, so the pixels are in place on return.
  XSync(display, False);
  image->data = nullptr;  // the pixels belong to the vector
  XDestroyImage(image);
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return true;
}

}  // namespace rfb_test
