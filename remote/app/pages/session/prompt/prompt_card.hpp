#pragma once
// The login question's card on the session page, in place of the "Connecting…" card while an
// SSH login waits for the user: the question's texts, a field per answer (dots unless the server
// asked for it to echo), Cancel and the button that sends the answers.
//
// Its controls: "remote.prompt.answer:{n}" (focus, or set the answer from outside),
// "remote.prompt.submit", "remote.prompt.cancel". No answer is ever painted, put in the
// accessibility tree or reported: a field's value is a dot per character.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/widget/clipboard.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/login_prompt.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::session {

// What the card says, from the question alone.
struct PromptCardTexts {
  std::string title;               // the pill: what is needed
  std::vector<std::string> lines;  // the server's title and instruction, then where answers go
  std::vector<std::string> labels;  // one per field, the server's words trimmed
  std::string submit;              // "Log in" or "Unlock key"
};
PromptCardTexts prompt_card_texts(const ssh::LoginPrompt& prompt);

struct PromptCardGeometry {
  varn_ui::scene::Rect card;
  double top = 0;
  double first_line = 0;  // the baseline box of the first text line
  struct Field {
    varn_ui::scene::Rect label;
    varn_ui::scene::Rect box;
  };
  std::vector<Field> fields;
  varn_ui::scene::Rect cancel;
  varn_ui::scene::Rect submit;
};
// `lines` text lines as wrapped; `fields` answers.
PromptCardGeometry prompt_card_geometry(const varn_ui::scene::Rect& area, std::size_t lines, std::size_t fields);

// Paints the card of the question the active session waits on and registers its controls;
// false when none waits (the status card shows instead).
bool paint_prompt_card(const View& app, const PaintContext& context, const varn_ui::scene::Rect& area,
                       const doc::ConnectionProfile& profile);

// The card's nodes: the question's texts and, for each field, a text field whose value is masked.
std::vector<varn_ui::a11y::AccessNode> prompt_card_nodes(Seen app);

// A key while the card shows: typing goes to the focused field, Tab and Shift+Tab move between
// fields, Enter moves on or sends the answers from the last field, Escape cancels. Every other
// key stays with the card (none reaches the terminal behind it). False when no card shows.
bool prompt_key(const View& app, const varn_ui::input::KeyEvent& key, varn_ui::widget::Clipboard& clipboard);

// An answer set from outside, as if typed: the field is replaced and focused. False when no card
// shows, the field does not exist or the text cannot be an answer (control characters, too long).
bool set_prompt_answer(const View& app, std::size_t field, std::string_view text);

}  // namespace remote::app::pages::session
