#pragma once
// What the session page keeps between frames about the live session: the newest remote picture
// and where it was last drawn (the display options are AppState's session_display). A picture is a view into the framebuffer
// snapshot or decoded picture it came from, which it keeps alive; its pixels are never copied.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/callstream/decoded_frame.hpp"
#include "platform/ui/scene/scene.hpp"
#include "remote/rfb/framebuffer.hpp"

namespace remote::app {

struct SessionViewState {
  std::optional<varn_ui::scene::ImageData> picture;
  // The id of the newest picture. Counts up for the whole life of the application, so an id
  // is never given to two pictures.
  std::uint64_t picture_id = 0;
  std::optional<std::uint64_t> last_framebuffer_generation;
  std::uint64_t frames = 0;  // pictures taken since the session started
  // Where the picture was last drawn, in logical pixels; pointer input maps through it. At 1:1
  // a picture larger than the area is drawn whole and cut to the area, so this may reach past it.
  std::optional<varn_ui::scene::Rect> desktop_rect;
  // At 1:1, how far the view has moved into a picture larger than the area (logical pixels from
  // the picture's top-left), and a middle-button drag that moves it.
  varn_ui::scene::Point pan;
  struct PanDrag {
    varn_ui::scene::Point from;  // where the button went down
    varn_ui::scene::Point pan;   // the pan then
  };
  std::optional<PanDrag> pan_drag;

  void show_snapshot(rfb::FramebufferSnapshot snapshot) {
    const std::span<const std::uint8_t> pixels = snapshot.bytes();
    const std::uint32_t width = snapshot.width;
    const std::uint32_t height = snapshot.height;
    show(width, height, std::move(snapshot.pixels), pixels);
  }
  void show_decoded(varn_callstream::decoder::DecodedFrame decoded) {
    auto owner = std::make_shared<const varn_callstream::decoder::DecodedFrame>(std::move(decoded));
    const std::span<const std::uint8_t> pixels(owner->pixels);
    const std::uint32_t width = owner->width;  // read before the owner moves into the picture
    const std::uint32_t height = owner->height;
    show(width, height, std::move(owner), pixels);
  }
  // Drops the picture, where it was drawn and the counters of the last session.
  void reset_picture() {
    picture.reset();
    desktop_rect.reset();
    pan = {};
    pan_drag.reset();
    last_framebuffer_generation.reset();
    frames = 0;
  }

 private:
  void show(std::uint32_t width, std::uint32_t height, std::shared_ptr<const void> owner,
            std::span<const std::uint8_t> pixels) {
    picture = varn_ui::scene::ImageData(++picture_id, width, height, std::move(owner), pixels);
    ++frames;
  }
};

}  // namespace remote::app
