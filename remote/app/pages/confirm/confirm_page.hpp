#pragma once
// The confirmation dialog: its picture, hit regions and accessibility node, and the effects of
// confirming (re-checked at that moment) and cancelling.
#include <optional>

#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app {
class RemoteApp;
}

namespace remote::app::pages::confirm {

void confirm(RemoteApp& app, varn_doc::Document& document);
void cancel(RemoteApp& app);

// Drawn last, over the whole window; nothing while no confirmation is pending.
void paint(RemoteApp& app, const PaintContext& context);
std::optional<varn_ui::a11y::AccessNode> accessibility(const RemoteApp& app);

}  // namespace remote::app::pages::confirm
