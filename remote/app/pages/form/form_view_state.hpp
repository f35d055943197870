#pragma once
// What the form page keeps between frames besides the form values (form_state.hpp): how far a
// form taller than the window is scrolled, and whether the next frame must bring the focused
// field into view (after Tab). Its accessibility bounds are the hit regions of the last painted
// frame, which RemoteApp keeps.
namespace remote::app::pages::form {

struct FormViewState {
  double scroll = 0.0;
  double scroll_max = 0.0;  // as of the last painted frame
  bool reveal_focus = false;
};

}  // namespace remote::app::pages::form
