#pragma once
// Semantic control invocations from outside the window. For most applications they are checked
// against the accessibility tree of the last painted frame, so a caller can only reach what the
// window showed: an id that frame did not expose is refused without asking the application. An
// application that resolves its own ids (App::resolves_control_ids) is asked directly, once a
// frame with accessibility has been shown.
#include <cstddef>
#include <string_view>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/app/app.hpp"
#include "platform/ui/app/outside_callers.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"

namespace varn_ui::launch {

// One invocation through the semantic bindings of `tree` (or straight to an application that
// resolves its own ids): whether the application's control callback handled it.
bool invoke_control(app::App& app, const a11y::AccessNode& tree, std::string_view id,
                    const widget::Invocation& invocation);

class ControlInvocations {
 public:
  explicit ControlInvocations(app::ControlInbox inbox) : inbox_(std::move(inbox)) {}
  // Refuses every invocation still queued.
  ~ControlInvocations();
  ControlInvocations(const ControlInvocations&) = delete;
  ControlInvocations& operator=(const ControlInvocations&) = delete;

  // One loop turn: answers the invocations queued before this call. `last_tree` is null before
  // the first frame and when the launch offers no accessibility; everything is refused then.
  void drain(app::App& app, const a11y::AccessNode* last_tree) { drain(app, last_tree, queued()); }
  // Answers the first `count` invocations only: those that were waiting when `last_tree` was
  // built for them. Later ones wait for the next turn.
  void drain(app::App& app, const a11y::AccessNode* last_tree, std::size_t count);
  std::size_t queued() const { return inbox_.queued(); }

 private:
  app::ControlInbox inbox_;
};

}  // namespace varn_ui::launch
