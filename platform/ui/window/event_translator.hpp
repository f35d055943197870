#pragma once
// SDL events to toolkit events: coordinates in logical pixels, physical keys as Linux codes,
// and a key press merged with the text input SDL sends right after it, so the application
// sees one key event carrying both the key and the text it typed.
#include <optional>
#include <variant>
#include <vector>

#include "platform/ui/input/event.hpp"

union SDL_Event;

namespace varn_ui::window {

// What happened besides input.
struct QuitRequested {};
struct Resized {};
using WindowEvent = std::variant<input::Event, QuitRequested, Resized>;

class EventTranslator {
 public:
  explicit EventTranslator(double user_scale = 1.0) : user_scale_(user_scale) {}

  void feed(const ::SDL_Event& event, std::vector<WindowEvent>& out);
  // End of a batch of queued events: a key press still waiting for text produced none.
  void finish(std::vector<WindowEvent>& out);

 private:
  double to_logical(int coordinate) const { return coordinate / user_scale_; }

  double user_scale_;
  std::optional<input::KeyEvent> pending_key_;
};

}  // namespace varn_ui::window
