#pragma once
// The confirmation dialog: its picture, hit regions, accessibility node and semantic ids; confirming
// and cancelling are update's (update/confirmation_steps.cpp).
#include <optional>
#include <string_view>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::confirm {

// Drawn last, over the whole window; nothing while no confirmation is pending. Pushes the
// Cancel region, then the Confirm region, on top of every region of the page.
void paint(const View& app, const PaintContext& context);
std::optional<varn_ui::a11y::AccessNode> accessibility(Seen app);
// "remote.confirmation.confirm" and "remote.confirmation.cancel": handled only for a plain
// activation while a dialog is open. Nothing for any other id.
std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::confirm
