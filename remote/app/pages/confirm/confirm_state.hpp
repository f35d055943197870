#pragma once
// What the confirmation dialog keeps between frames besides the pending confirmation.
namespace remote::app::pages::confirm {

struct ConfirmState {};

}  // namespace remote::app::pages::confirm
