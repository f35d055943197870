#pragma once
// What the form page keeps between frames besides the form values (form_state.hpp).
namespace remote::app::pages::form {

struct FormViewState {};

}  // namespace remote::app::pages::form
