#pragma once
// Puts an image of 0xRRGGBB pixels on an X display's root window (Xlib stays in its own file:
// its macros clash with GoogleTest's names).
#include <cstdint>
#include <string>
#include <vector>

namespace rfb_test {

bool put_image(const std::string& display, int x, int y, int width, int height, std::vector<std::uint32_t> pixels);

}  // namespace rfb_test
