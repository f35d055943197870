/*
 * Answers control requests in one of two ways: an application that resolves its own ids gets the
 * call directly, any other is reached through bindings made from an accessibility tree. Both ways
 * lead to app.control, and drain sends each request it receives exactly one reply.
 */
#include "platform/ui/launch/control_invocations.hpp"

#include <algorithm>

namespace varn_ui::launch {
namespace {

// The callback holds app by reference, so the bindings must not outlive it.
widget::SemanticBindings bindings_for(app::App& app, const a11y::AccessNode& tree) {
  return widget::semantic_action_bindings(
      tree, [&app](std::string_view id, const widget::Invocation& how) { return app.control(id, how); });
}

}  // namespace

bool invoke_control(app::App& app, const a11y::AccessNode& tree, std::string_view id,
                    const widget::Invocation& invocation) {
  if (app.resolves_control_ids()) {
    return app.control(id, invocation);
  }
  return bindings_for(app, tree).invoke(id, invocation);
}

ControlInvocations::~ControlInvocations() {
  while (auto request = inbox_.try_receive()) {
    request->reply(false);
  }
}

void ControlInvocations::drain(app::App& app, const a11y::AccessNode* last_tree, std::size_t count) {
  const std::size_t queued = std::min(count, inbox_.queued());
  if (queued == 0) {
    return;
  }
  // Built once per turn: every invocation of this turn sees the same painted frame. An
  // application that resolves its own ids needs no tree.
  const bool direct = app.resolves_control_ids();
  const widget::SemanticBindings bindings =
      direct || last_tree == nullptr ? widget::SemanticBindings() : bindings_for(app, *last_tree);
  for (std::size_t left = queued; left > 0; --left) {
    auto request = inbox_.try_receive();
    if (!request) {
      break;
    }
    // Without a tree, the direct way refuses before asking the application, and the other way
    // meets empty bindings.
    const bool handled = direct ? last_tree != nullptr && app.control(request->id, request->invocation)
                                : bindings.invoke(request->id, request->invocation);
    request->reply(handled);
  }
}

}  // namespace varn_ui::launch
