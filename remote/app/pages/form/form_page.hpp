#pragma once
// The connection form: create and edit profiles with live validation, device picking and the
// entry to the delete flow.
#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {
class RemoteApp;
}

namespace remote::app::pages::form {

// NewConnection and Edit: a fresh form, or one filled from the profile (nothing when the id is
// unknown).
void open_new(RemoteApp& app);
void open_existing(RemoteApp& app, const varn_base::Uuid& id);

void set_kind(RemoteApp& app, doc::ConnectionKind kind);
void set_auth(RemoteApp& app, doc::AuthMethod method);
void pick_device(RemoteApp& app, std::size_t index);
void save(RemoteApp& app, varn_doc::Document& document);
// Tab on the form: focus moves to the next field of the current kind's order.
void focus_next_field(RemoteApp& app);

void paint(RemoteApp& app, const PaintContext& context);
varn_ui::a11y::AccessNode accessibility(const RemoteApp& app);
// The page's semantic ids ("remote.kind:", "remote.auth:", "remote.device:", "remote.form.…");
// nothing when the id is not the form's.
std::optional<bool> control(RemoteApp& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::form
