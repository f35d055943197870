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

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::form {

// Tab on the form: focus moves to the next field of the current kind's order.
void focus_next_field(const View& app);
// The wheel over a form taller than the window: moves by `delta` logical pixels, clamped; true
// when it moved.
bool scroll_by(const View& app, double delta);

void paint(const View& app, const PaintContext& context);
varn_ui::a11y::AccessNode accessibility(Seen app);
// The page's semantic ids ("remote.kind:", "remote.auth:", "remote.device:", "remote.form.…");
// nothing when the id is not the form's.
std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::form
