#pragma once
// The window shell: layout and navigation state, the frame, paint order of page, notice, chrome
// and dialog, input routing (pointer and keyboard rules), the top of the accessibility tree and
// the semantic control table. Every input path ends in RemoteApp::activate.
#include <string_view>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/app/app.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"

namespace remote::app {
struct AppState;
}
namespace remote::app::pages {
struct Seen;
struct View;
}
namespace remote::app::pages::shell {
struct Frame;
}

namespace remote::app::pages::shell {

// The text inputs show the model's texts, its focus and the host placeholder of its kind; run
// after every change of the state.
void follow_state(Frame& frame, const AppState& state);
void paint(const View& app, varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
           const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme);
bool event(const View& app, const varn_ui::input::Event& event, varn_ui::app::EventContext& context);
varn_ui::a11y::AccessNode accessibility_tree(Seen app);
bool control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::shell
