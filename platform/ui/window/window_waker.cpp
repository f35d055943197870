#include "platform/ui/window/window_waker.hpp"

#include <SDL.h>

namespace varn_ui::window {

WindowWaker::WindowWaker() : state_(std::make_shared<State>()) {
  state_->event_type = SDL_RegisterEvents(1);
}

WindowWaker::~WindowWaker() {
  const std::lock_guard lock(state_->mutex);
  state_->window_open = false;
}

void WindowWaker::State::wake() {
  if (posted.exchange(true)) {
    return;  // one is on its way already
  }
  const std::lock_guard lock(mutex);
  if (!window_open || event_type == static_cast<std::uint32_t>(-1)) {
    return;
  }
  SDL_Event event{};
  event.type = event_type;
  if (SDL_PushEvent(&event) != 1) {
    posted.store(false);  // filtered or a full queue: the next call tries again
  }
}

std::function<void()> WindowWaker::waker() const {
  return [state = state_] { state->wake(); };
}

void WindowWaker::taken() const { state_->posted.store(false); }

}  // namespace varn_ui::window
