#pragma once
// Paints a full-HD "desktop" on an X display: a photo (smooth colour with grain) over the
// top-left two thirds, terminal-like text (dark marks on white, in character cells) on the right
// and below, and a plain panel. Xlib stays in its own file (its macros clash with C++ names).
#include <string>

namespace rfb_bench {

bool paint_desktop(const std::string& display, int width, int height);
// A photo (smooth colour with grain) over the whole screen.
bool paint_photo(const std::string& display, int width, int height);

}  // namespace rfb_bench
