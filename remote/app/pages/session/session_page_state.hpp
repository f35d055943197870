#pragma once
// What the session page keeps between frames besides session_view_state.hpp.
namespace remote::app::pages::session {

struct SessionPageState {};

}  // namespace remote::app::pages::session
