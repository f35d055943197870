#pragma once
// Frame costs of the session page: a terminal with output streaming through it, and a remote
// desktop whose picture is new every frame.
#include <optional>

namespace bench::session_frames {

struct TerminalFigures {
  double frame_ms = 0;        // paint + rasterize at 1280 x 800, scale 1, while output streams
  double feed_mb_per_s = 0;   // bytes through the pump into the screen, frames included
};

TerminalFigures terminal_streaming();

// A new 1920 x 1080 picture every frame, drawn fit into 1280 x 800 at scale 1.
double new_desktop_picture_frame_ms();

}  // namespace bench::session_frames
