#include "remote/app/pages/shell/keyboard.hpp"

#include <array>
#include <cctype>

#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/session/prompt/prompt_card.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/shell/text_entry.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::input::KeyEvent;
using varn_ui::input::NamedKey;

enum class Verdict {
  Pass,         // not this rule's key: try the next rule
  Handled,      // done, the key was used
  Swallowed,    // done, the key is ignored on purpose
  ToEscape,     // go straight to the Escape rule
};

struct Key {
  const View& app;
  const KeyEvent& event;
  varn_ui::app::EventContext& context;

  bool on_list() const { return std::holds_alternative<page::List>(app.state.page); }
  bool on_form() const { return std::holds_alternative<page::Form>(app.state.page); }
  bool on_session() const { return std::holds_alternative<page::Session>(app.state.page); }
  bool fullscreen() const { return on_session() && app.state.session_display.fullscreen; }
  bool is(NamedKey named) const { return event.key == named; }
  // The shortcut letter, lower-cased, when Control or Super is held.
  char shortcut() const {
    if (!event.modifiers.any_command() || event.character.size() != 1) {
      return 0;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(event.character[0])));
  }
};

Verdict activate(const View& app, const UiTarget& target) {
  app.activate(target);
  return Verdict::Handled;
}

Verdict dialog_rule(Key k) {
  if (!k.app.state.pending_confirmation) {
    return Verdict::Pass;
  }
  if (k.is(NamedKey::Enter)) {
    return activate(k.app, target::Confirm{});
  }
  if (k.is(NamedKey::Escape)) {
    return activate(k.app, target::CancelConfirmation{});
  }
  return Verdict::Swallowed;
}

// Ctrl+Alt+Shift with W, F or Q stays in the window on every session page, even while a device
// takes every other key (Ctrl+W and the rest go to the device there).
std::optional<UiTarget> local_chord(Key k) {
  const auto& held = k.event.modifiers;
  if (!k.on_session() || !held.control || !held.alt || !held.shift) {
    return std::nullopt;
  }
  switch (k.shortcut()) {
    case 'w':
      return target::Disconnect{};
    case 'f':
      return target::ToggleFullscreen{};
    case 'q':
      return target::Quit{};
    default:
      return std::nullopt;
  }
}

Verdict local_chord_rule(Key k) {
  const auto chord = local_chord(k);
  return chord ? activate(k.app, *chord) : Verdict::Pass;
}

Verdict device_rule(Key k) { return session::key_to_device(k.app, k.event) ? Verdict::Handled : Verdict::Pass; }

// Quitting outranks a live terminal; only a dialog or a device that takes every key holds it back.
Verdict quit_rule(Key k) {
  if (k.shortcut() != 'q') {
    return Verdict::Pass;
  }
  return activate(k.app, target::Quit{});
}

Verdict shortcut_rule(Key k) {
  switch (k.shortcut()) {
    case 'n':
      return activate(k.app, target::NewConnection{});
    case 'f':
      if (!k.on_list()) {
        k.app.activate(target::ShowList{});
      }
      return activate(k.app, target::Focus{kSearchField});
    case 'w':
      return k.on_session() ? activate(k.app, target::Disconnect{}) : Verdict::Pass;
    default:
      return Verdict::Pass;
  }
}

// A login question keeps every key but the window's own shortcuts until it is answered.
Verdict prompt_rule(Key k) {
  return session::prompt_key(k.app, k.event, k.context.clipboard) ? Verdict::Handled : Verdict::Pass;
}

Verdict fullscreen_escape_rule(Key k) {
  return k.is(NamedKey::Escape) && k.fullscreen() ? Verdict::ToEscape : Verdict::Pass;
}

Verdict remote_rule(Key k) {
  if (session::terminal::terminal_view_key(k.app, k.event, k.context.clipboard)) {
    return Verdict::Handled;
  }
  return session::key_to_terminal_or_desktop(k.app, k.event) ? Verdict::Handled : Verdict::Pass;
}

Verdict named_key_rule(Key k) {
  const View& app = k.app;
  if (k.is(NamedKey::Enter)) {
    if (k.on_form()) {
      return activate(app, target::Save{});
    }
    if (k.on_list() && list::press_focused_control(app)) {
      return Verdict::Handled;
    }
    // Only a row the filter shows: a stale selection hidden by the search is never connected.
    if (const auto selected = k.on_list() ? list::selected_visible(app) : std::nullopt) {
      return activate(app, target::Connect{*selected});
    }
    return Verdict::Pass;
  }
  if (k.is(NamedKey::Space) && k.on_list() && list::press_focused_control(app)) {
    return Verdict::Handled;
  }
  if (k.is(NamedKey::Tab) && k.on_form()) {
    form::focus_next_field(app);
    app.request_redraw();
    return Verdict::Handled;
  }
  if (k.is(NamedKey::Tab) && k.on_list()) {
    list::tab(app, k.event.modifiers.shift);
    return Verdict::Handled;
  }
  // In the search field too: the text stays and the arrows walk the rows it left visible.
  if ((k.is(NamedKey::ArrowDown) || k.is(NamedKey::ArrowUp)) && k.on_list()) {
    list::move_selection(app, k.is(NamedKey::ArrowDown) ? 1 : -1);
    return Verdict::Handled;
  }
  return Verdict::Pass;
}

Verdict escape_rule(Key k) {
  if (!k.is(NamedKey::Escape)) {
    return Verdict::Pass;
  }
  const View& app = k.app;
  if (app.state.navigation.narrow && app.state.navigation.resolved_open()) {
    return activate(app, target::CloseNavigation{});
  }
  if (k.on_list()) {
    if (app.state.row_focus) {
      return activate(app, target::Blur{});
    }
    if (app.state.focused_field != kSearchField) {
      return app.state.notice ? activate(app, target::DismissNotice{}) : Verdict::Pass;
    }
    return activate(app, target::ClearSearch{});
  }
  if (k.fullscreen()) {
    return activate(app, target::ToggleFullscreen{});
  }
  return activate(app, target::CancelForm{});
}

// The "/" that focuses the search field is used up here, so the field never receives it.
Verdict slash_rule(Key k) {
  if (k.event.text != "/" || !k.on_list() || k.app.state.focused_field) {
    return Verdict::Pass;
  }
  return activate(k.app, target::Focus{kSearchField});
}

Verdict text_input_rule(Key k) {
  return offer_to_focused_input(k.app, k.event, k.context.text, k.context.clipboard) ? Verdict::Handled
                                                                                     : Verdict::Pass;
}

using Rule = Verdict (*)(Key);

constexpr std::array<Rule, 12> kRules = {dialog_rule,   local_chord_rule, device_rule,    quit_rule,
                                          shortcut_rule, prompt_rule,      fullscreen_escape_rule, remote_rule,
                                          named_key_rule, escape_rule,     slash_rule,     text_input_rule};
constexpr std::size_t kEscapeRule = 9;

}  // namespace

bool handle_key(const View& app, const KeyEvent& event, varn_ui::app::EventContext& context) {
  const Key key{app, event, context};
  if (!event.pressed) {
    // Releases matter only to a device session, which never saw a local chord's letter pressed.
    if (local_chord(key)) {
      return true;
    }
    return session::key_to_device(app, event);
  }
  for (std::size_t i = 0; i < kRules.size(); ++i) {
    switch (kRules[i](key)) {
      case Verdict::Pass:
        break;
      case Verdict::Handled:
        return true;
      case Verdict::Swallowed:
        return false;
      case Verdict::ToEscape:
        i = kEscapeRule - 1;
        break;
    }
  }
  return false;
}

}  // namespace remote::app::pages::shell
