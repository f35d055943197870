#pragma once
// What the session page keeps between frames: its display options and the newest remote
// picture taken from the session (a framebuffer snapshot or a decoded device picture, both
// shared, never copied here).
#include <cstdint>
#include <optional>
#include <variant>

#include "platform/callstream/decoded_frame.hpp"
#include "remote/rfb/framebuffer.hpp"

namespace remote::app {

using RemotePicture = std::variant<rfb::FramebufferSnapshot, varn_callstream::decoder::DecodedFrame>;

struct SessionViewState {
  bool fullscreen = false;
  bool scale_to_fit = true;
  std::optional<RemotePicture> picture;
  std::uint64_t picture_id = 0;  // changes with every new picture
  std::optional<std::uint64_t> last_framebuffer_generation;
  std::uint64_t frames = 0;  // pictures taken since the session started

  void show_picture(RemotePicture next) {
    picture = std::move(next);
    ++picture_id;
    ++frames;
  }
  // Drops the picture and the counters of the last session.
  void reset_picture() {
    picture.reset();
    last_framebuffer_generation.reset();
    frames = 0;
  }
};

}  // namespace remote::app
