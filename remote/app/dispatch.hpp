#pragma once
// The effects runner as the pages see it: every change of the state is asked for with
// `activate`, which runs `update` and the effects it asks for.
#include "remote/app/ui_target.hpp"

namespace remote::app {

class Dispatch {
 public:
  virtual void activate(const UiTarget& target) = 0;
  virtual void request_redraw() = 0;

 protected:
  ~Dispatch() = default;
};

}  // namespace remote::app
