#pragma once
// The confirmation dialog: its picture, hit regions, accessibility node and semantic ids, and
// the effects of confirming (re-checked at that moment) and cancelling.
#include <optional>
#include <string_view>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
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

// Drawn last, over the whole window; nothing while no confirmation is pending. Pushes the
// Cancel region, then the Confirm region, on top of every region of the page.
void paint(RemoteApp& app, const PaintContext& context);
std::optional<varn_ui::a11y::AccessNode> accessibility(const RemoteApp& app);
// "remote.confirmation.confirm" and "remote.confirmation.cancel": handled only for a plain
// activation while a dialog is open. Nothing for any other id.
std::optional<bool> control(RemoteApp& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::confirm
