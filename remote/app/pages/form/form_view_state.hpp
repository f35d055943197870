#pragma once
// What the form page keeps between frames besides the form values (form_state.hpp). Nothing so
// far: the form is laid out afresh every frame, and its accessibility bounds are the hit
// regions of the last painted frame, which RemoteApp keeps.
namespace remote::app::pages::form {

struct FormViewState {};

}  // namespace remote::app::pages::form
