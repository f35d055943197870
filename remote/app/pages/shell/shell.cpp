/*
 * Runs one window frame from the shell's side: it paints the page, notice, chrome and dialog,
 * routes input to the keyboard and pointer rules, and builds the top of the accessibility tree.
 * What differs per page is chosen by visiting the page variant in the state. Painting also records
 * where things were drawn: it empties the frame's hit regions and chrome rectangles and fills them
 * again, and the accessibility tree later takes its notice bounds from that record. State is read
 * here and not written; changes are asked for through the view.
 */
#include "remote/app/pages/shell/shell.hpp"

#include "platform/base/overloaded.hpp"
#include "remote/app/control_ids.hpp"
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/shell/chrome_paint.hpp"
#include "remote/app/pages/shell/controls.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/shell/keyboard.hpp"
#include "remote/app/pages/shell/pointer.hpp"
#include "remote/app/pages/shell/shell_layout.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;

// There is one handler per page kind and no catch-all, so a page added to the variant does not
// compile until it is given a painter here.
void paint_page(const View& app, const PaintContext& context) {
  std::visit(varn_base::Overloaded{
                 [&](const page::List&) { list::paint(app, context); },
                 [&](const page::Form&) { form::paint(app, context); },
                 [&](const page::Session&) { session::paint(app, context); },
             },
             app.state.page);
}

AccessNode page_accessibility(Seen app) {
  return std::visit(varn_base::Overloaded{
                        [&](const page::List&) { return list::accessibility(app); },
                        [&](const page::Form&) { return form::accessibility(app); },
                        [&](const page::Session&) { return session::accessibility(app); },
                    },
                    app.state.page);
}

// In the wide layout both buttons are listed whatever `open` says; in the narrow one they are
// listed while the rail is open. The toolbar node stays even when it has no children. The test
// uses `open` rather than the rail's position, so the buttons leave the tree at once although the
// rail may still be sliding out.
AccessNode navigation_toolbar(Seen app) {
  AccessNode toolbar = AccessNode::keyed(Role::Toolbar, "remote.nav", "Remote navigation");
  if (!app.state.navigation.narrow || app.state.navigation.open == NavOpen::Open) {
    toolbar.with_child(control_node(app.frame, target::ShowList{}, Role::Button, "Connections"));
    toolbar.with_child(control_node(app.frame, target::NewConnection{}, Role::Button, "Add connection"));
  }
  return toolbar;
}

AccessNode navigation_button(Seen app) {
  AccessNode button =
      control_node(app.frame, target::ToggleNavigation{}, Role::Button, navigation_button_label(app.state));
  button.with_description("Show Connections and Add connection");
  button.states.expanded = app.state.navigation.open == NavOpen::Open;
  return button;
}

}  // namespace

void paint(const View& app, varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
           const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) {
  // Regions and rectangles of the previous frame must go before anything is painted. Otherwise a
  // control that has disappeared could still be hit, and a closed notice would keep its bounds.
  app.frame.hit_regions.clear();
  app.frame.shell = ShellState{};
  // A state arranged directly (scenarios, tests) is shown as well as one `update` wrote.
  follow_state(app.frame, app.state);
  const ShellLayout layout = lay_out_shell(app, text);
  scene.fill_rect(layout.window, colors.background);
  Rect page_area = layout.area;
  // With the card's top at 700 the list's area ends at 692. The outer max stops the area from
  // turning upside down when the card reaches above the top of the page. Other pages keep their
  // full height and the notice lies over them.
  if (layout.notice && std::holds_alternative<page::List>(app.state.page)) {
    // The rows scroll above the notice, so none of their buttons stays under it.
    page_area.y1 = std::max(layout.notice->card.y0 - 8.0, page_area.y0);
  }
  paint_page(app, PaintContext{scene, text, colors, theme.scale, layout.window, page_area});
  // Notice, chrome and dialog get the full area again, because the shortened one is meant for the
  // list's rows. The dialog comes last so that its scrim covers all the rest.
  const PaintContext context{scene, text, colors, theme.scale, layout.window, layout.area};
  paint_notice(app, context, layout);
  paint_chrome(app, context, layout);
  confirm::paint(app, context);
}

bool event(const View& app, const varn_ui::input::Event& event, varn_ui::app::EventContext& context) {
  // A press, key or wheel turn ends the tooltip before its own handler runs; moves are left out
  // because the pointer rules decide about hovering. The dismissal does not make the event count
  // as handled: the result is the handler's alone.
  if (!std::holds_alternative<varn_ui::input::PointerMove>(event) && app.frame.tooltip.dismiss()) {
    app.request_redraw();
  }
  return std::visit(varn_base::Overloaded{
                        [&](const varn_ui::input::KeyEvent& key) { return handle_key(app, key, context); },
                        [&](const varn_ui::input::PointerMove& move) {
                          return handle_pointer_move(app, move, event, context);
                        },
                        [&](const varn_ui::input::PointerPress& press) {
                          return handle_pointer_press(app, press, event, context);
                        },
                        [&](const varn_ui::input::Wheel& wheel) {
                          return handle_wheel(app, wheel, event, context.scale);
                        },
                    },
                    event);
}

varn_ui::a11y::AccessNode accessibility_tree(Seen app) {
  auto root = AccessNode::keyed(Role::Window, "remote.window", "Remote");
  root.with_bounds(app.state.navigation.content_rect);
  if (app.state.navigation.narrow) {
    root.with_child(navigation_button(app));
  }
  root.with_child(navigation_toolbar(app));
  root.with_child(page_accessibility(app));
  if (auto dialog = confirm::accessibility(app)) {
    root.with_child(std::move(*dialog));
  }
  if (app.state.notice) {
    AccessNode notice = AccessNode::keyed(Role::StaticText, "remote.action.notice", *app.state.notice);
    // The notice can be in the state before a frame has painted its card, for example when the
    // tree is read right after the change. The node is then listed without bounds.
    if (app.frame.shell.notice) {
      notice.with_bounds(*app.frame.shell.notice);
    }
    root.with_child(std::move(notice));
    root.with_child(control_node(app.frame, target::DismissNotice{}, Role::Button, kDismissNoticeLabel));
  }
  return root;
}

bool control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  return invoke_control(app, id, invocation);
}

}  // namespace remote::app::pages::shell
