#pragma once
// The confirmation dialog: its picture, hit regions and accessibility node, and the effects of
// confirming (re-checked at that moment) and cancelling.
#include <optional>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app {
class RemoteApp;
}

namespace remote::app::pages::confirm {

// The host-key openers: a dialog when the session shows a key awaiting trust (or a changed key),
// otherwise a notice that says why not.
void open_trust(RemoteApp& app, const varn_base::Uuid& id);
void open_forget(RemoteApp& app, const varn_base::Uuid& id);

void confirm(RemoteApp& app, varn_doc::Document& document);
void cancel(RemoteApp& app);

// Drawn last, over the whole window; nothing while no confirmation is pending.
void paint(RemoteApp& app, const PaintContext& context);
std::optional<varn_ui::a11y::AccessNode> accessibility(const RemoteApp& app);

}  // namespace remote::app::pages::confirm
