/*
 * Shows a waiting login question as a card and turns keys into answers. The question is first made
 * into texts, the texts are wrapped and counted, and the counts give the geometry that painting
 * draws and registers. The accessibility nodes are built from the same texts and find their bounds
 * through those registrations. Typed text lives in the frame's PromptAnswers, while the focused
 * field is part of the session entry and is moved by activating targets. Since the two can be out
 * of step, the answers are used only when their prompt id matches the question.
 */
#include "remote/app/pages/session/prompt/prompt_card.hpp"

#include <algorithm>

#include "platform/ui/surface/surface.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/pages/fitted_text.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/pages/session/status_card.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session {
namespace {

using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;
using varn_ui::input::NamedKey;
using varn_ui::scene::FontWeight;
using varn_ui::scene::Point;

// Vertical offsets count from the card's top edge; the space above the first line is left to
// paint_card_header.
constexpr double kFirstLineTop = 230;
constexpr double kLineHeight = 22;
constexpr double kFieldsGap = 8;
constexpr double kLabelHeight = 18;
constexpr double kBoxTop = 22;
constexpr double kBoxHeight = 38;
// From one field's top to the next: the label takes 18, the box runs from 22 to 60, and 12 stay
// free below it.
constexpr double kFieldStep = 72;
constexpr double kButtonsGap = 10;
constexpr double kButtonHeight = 38;
constexpr double kBottomPadding = 30;
constexpr double kMargin = 24;
constexpr double kCancelWidth = 104;
constexpr double kSubmitWidth = 132;
constexpr double kButtonGap = 12;
constexpr double kTextSize = 13;

constexpr std::string_view kCancelLabel = "Cancel";
constexpr std::string_view kWhereAnswersGo = "Sent only to this server, never saved.";
// A passphrase never leaves the device: it opens the key file here.
constexpr std::string_view kWherePassphraseGoes = "Unlocks the key on this device; never sent or saved.";

// Cuts spaces and tabs at the end only; indentation at the start stays. Text made of nothing else
// becomes empty.
std::string trimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// The server's instruction may hold several lines.
void add_lines(std::vector<std::string>& lines, std::string_view text) {
  // Blank lines are dropped, so "A", an empty line and "B" give two entries. Without a further
  // newline the rest is taken whole and the text set to empty, which ends the loop.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line = trimmed(text.substr(0, end));
    if (!line.empty()) {
      lines.push_back(std::move(line));
    }
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

// The typed fields for this entry's question, or null while PromptAnswers still holds another
// question or another number of fields. Callers index the result by the question's fields, which
// the size check makes valid. The entry must have a prompt, as it is dereferenced without a test.
const std::vector<varn_ui::widget::secret_input::SecretInput>* answer_fields(Seen app, const SessionEntry& entry) {
  const PromptAnswers& answers = app.frame.session_page.prompt_answers;
  if (answers.prompt != entry.prompt->id || answers.fields.size() != entry.prompt->fields.size()) {
    return nullptr;
  }
  return &answers.fields;
}

}  // namespace

// Painting and the accessibility nodes both call this, which gives them identical labels;
// control_node finds a field by target and label, so the two must not build their texts
// separately.
PromptCardTexts prompt_card_texts(const ssh::LoginPrompt& prompt) {
  PromptCardTexts texts;
  switch (prompt.kind) {
    case ssh::LoginPrompt::Kind::Password:
      texts.title = "Password needed";
      texts.submit = "Log in";
      break;
    case ssh::LoginPrompt::Kind::KeyPassphrase:
      texts.title = "Key passphrase needed";
      texts.submit = "Unlock key";
      break;
    case ssh::LoginPrompt::Kind::ServerQuestions:
      texts.title = "The server asks";
      texts.submit = "Log in";
      break;
  }
  add_lines(texts.lines, prompt.name);
  add_lines(texts.lines, prompt.instruction);
  // Added for each kind of question, so the card has at least this one line even when the server
  // sends no name or instruction.
  texts.lines.emplace_back(prompt.kind == ssh::LoginPrompt::Kind::KeyPassphrase ? kWherePassphraseGoes
                                                                               : kWhereAnswersGo);
  // One label per field, blank ones included, because the index links label, rectangle and answer.
  for (const ssh::PromptField& field : prompt.fields) {
    texts.labels.push_back(trimmed(field.text));
  }
  return texts;
}

// Stacks header, lines, fields and buttons, then centres the card. Two lines and one field give
// fields_top 230 + 44 + 8 = 282, buttons_top 282 + 72 + 10 = 364 and a height of 364 + 38 + 30 =
// 432. In an area 800 high the card starts 184 down.
PromptCardGeometry prompt_card_geometry(const varn_ui::scene::Rect& area, std::size_t lines, std::size_t fields) {
  const double width = card_width(area);
  const double fields_top = kFirstLineTop + kLineHeight * static_cast<double>(lines) + kFieldsGap;
  const double buttons_top = fields_top + kFieldStep * static_cast<double>(fields) + kButtonsGap;
  const double height = buttons_top + kButtonHeight + kBottomPadding;
  const double left = area.x0 + (area.width() - width) / 2;
  // The gap above the card is at least 16: an area 440 high would leave only 4 for that card.
  const double top = area.y0 + std::max((area.height() - height) / 2, 16.0);
  PromptCardGeometry geometry;
  geometry.card = varn_ui::scene::Rect::from_size(left, top, width, height);
  geometry.top = top;
  geometry.first_line = top + kFirstLineTop;
  for (std::size_t i = 0; i < fields; ++i) {
    // fields_top is relative to the card, so top is added here to get the coordinates that
    // painting and hit regions use.
    const double field_top = top + fields_top + kFieldStep * static_cast<double>(i);
    geometry.fields.push_back({varn_ui::scene::Rect{left + kMargin, field_top, left + width - kMargin, field_top + kLabelHeight},
                               varn_ui::scene::Rect{left + kMargin, field_top + kBoxTop, left + width - kMargin,
                                                    field_top + kBoxTop + kBoxHeight}});
  }
  // The pair with its gap is 104 + 12 + 132 = 248 wide, so Cancel starts 124 left of the centre.
  const double buttons_left = geometry.card.center().x - (kCancelWidth + kButtonGap + kSubmitWidth) / 2;
  geometry.cancel = varn_ui::scene::Rect::from_size(buttons_left, top + buttons_top, kCancelWidth, kButtonHeight);
  geometry.submit = varn_ui::scene::Rect::from_size(buttons_left + kCancelWidth + kButtonGap, top + buttons_top,
                                                    kSubmitWidth, kButtonHeight);
  return geometry;
}

// Returns before painting or registering anything when no question waits, so the caller can show
// another card in the same area.
bool paint_prompt_card(const View& app, const PaintContext& context, const varn_ui::scene::Rect& area,
                       const doc::ConnectionProfile& profile) {
  const SessionEntry* entry = app.state.asking();
  if (entry == nullptr) {
    return false;
  }
  const PromptCardTexts texts = prompt_card_texts(*entry->prompt);
  // Wrapping has to come before the geometry, because the card's height depends on the number of
  // wrapped lines. The measuring size is the one the lines are drawn with.
  const std::vector<std::string> lines = wrap_detail_lines(
      texts.lines, card_text_width(area), [&](std::string_view text) { return context.text.measure(text, kTextSize).width; });
  const PromptCardGeometry geometry = prompt_card_geometry(area, lines.size(), texts.labels.size());
  paint_card_header(context, geometry.card, geometry.top, profile, texts.title, Tone::Warning);
  const double centre = geometry.card.center().x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    draw_centred(context, lines[i], centre, geometry.first_line + kLineHeight * static_cast<double>(i), kTextSize,
                 FontWeight::Regular, context.colors.muted);
  }
  // Null leaves the boxes painted without content, but still registered, until the answers follow
  // this question.
  const auto* fields = answer_fields(app, *entry);
  const auto& colors = context.colors;
  for (std::size_t i = 0; i < geometry.fields.size(); ++i) {
    const PromptCardGeometry::Field& field = geometry.fields[i];
    // Shortened for painting only. The registration below keeps the full label, since
    // prompt_card_nodes looks the field up by it.
    const std::string label = fitted_text(context.text, texts.labels[i], kTextSize, FontWeight::Semibold, field.label.width());
    context.text.draw_text_weighted(context.scene, label, Point{field.label.x0, field.label.y0}, kTextSize,
                                    FontWeight::Semibold, colors.text);
    const bool focused = entry->prompt_focus == i;
    varn_ui::surface::card(context.scene, field.box, 8.0, colors.background);
    if (focused) {
      context.scene.stroke_rounded_rect(field.box, varn_ui::scene::clamp_radius(field.box, 8.0), 2.0, colors.focus);
    }
    if (fields != nullptr) {
      (*fields)[i].draw(context.scene, context.text, colors, field.box.inset(12.0, 0.0), focused);
    }
    register_control(app.frame, field.box, target::FocusPromptField{i}, Role::TextField, texts.labels[i]);
  }
  paint_button(context, kCancelLabel, varn_ui::widget::button::Style::Secondary, geometry.cancel, app.frame.pointer);
  register_control(app.frame, geometry.cancel, target::CancelPrompt{}, Role::Button, std::string(kCancelLabel));
  paint_button(context, texts.submit, varn_ui::widget::button::Style::Primary, geometry.submit, app.frame.pointer);
  register_control(app.frame, geometry.submit, target::SubmitPrompt{}, Role::Button, texts.submit);
  return true;
}

// One group node holding the lines, fields and buttons, or an empty vector when no question waits.
// The lines are the unwrapped ones, so a long instruction stays one text here although it is
// painted over several lines.
std::vector<AccessNode> prompt_card_nodes(Seen app) {
  const SessionEntry* entry = app.state.asking();
  if (entry == nullptr) {
    return {};
  }
  const PromptCardTexts texts = prompt_card_texts(*entry->prompt);
  AccessNode card = AccessNode::keyed(Role::Group, "remote.prompt", texts.title);
  for (std::size_t i = 0; i < texts.lines.size(); ++i) {
    card.with_child(AccessNode::keyed(Role::StaticText, "remote.prompt.line:" + std::to_string(i), texts.lines[i]));
  }
  const auto* fields = answer_fields(app, *entry);
  for (std::size_t i = 0; i < texts.labels.size(); ++i) {
    // Bounds come from the region paint_prompt_card registered with this same label; before the
    // card is painted the field has none.
    AccessNode field = control_node(app.frame, target::FocusPromptField{i}, Role::TextField, texts.labels[i]);
    // Only ever dots: an answer is not read out, even one the server lets the screen echo.
    field.with_value(fields != nullptr ? (*fields)[i].masked() : std::string());
    field.states.focused = entry->prompt_focus == i;
    card.with_child(std::move(field));
  }
  card.with_child(control_node(app.frame, target::CancelPrompt{}, Role::Button, std::string(kCancelLabel)));
  card.with_child(control_node(app.frame, target::SubmitPrompt{}, Role::Button, texts.submit));
  std::vector<AccessNode> nodes;
  nodes.push_back(std::move(card));
  return nodes;
}

// Key releases also return false, even while the card shows; only presses are handled here.
bool prompt_key(const View& app, const varn_ui::input::KeyEvent& key, varn_ui::widget::Clipboard& clipboard) {
  const SessionEntry* entry = app.state.asking();
  if (entry == nullptr || !key.pressed) {
    return false;
  }
  const std::size_t count = entry->prompt->fields.size();
  const std::size_t focus = entry->prompt_focus;
  switch (key.key) {
    case NamedKey::Tab:
      app.activate(target::FocusPromptField{(focus + (key.modifiers.shift ? count - 1 : 1)) % count});
      return true;
    case NamedKey::Enter:
      // With two fields, Enter on field 0 focuses field 1, and on field 1 it submits.
      app.activate(focus + 1 < count ? UiTarget{target::FocusPromptField{focus + 1}} : UiTarget{target::SubmitPrompt{}});
      return true;
    case NamedKey::Escape:
      app.activate(target::CancelPrompt{});
      return true;
    default:
      break;
  }
  // The id check keeps a key press out of fields that belong to an earlier question, and the range
  // check must come before the index. A redraw is requested only if the field used the key.
  PromptAnswers& answers = app.frame.session_page.prompt_answers;
  if (answers.prompt == entry->prompt->id && focus < answers.fields.size() &&
      answers.fields[focus].handle_key(key, clipboard)) {
    app.request_redraw();
  }
  return true;
}

bool set_prompt_answer(const View& app, std::size_t field, std::string_view text) {
  const SessionEntry* entry = app.state.asking();
  PromptAnswers& answers = app.frame.session_page.prompt_answers;
  // The order matters: set_text changes the field, so it runs last, after the question and the
  // index have been checked. Focus moves only once the text was accepted.
  if (entry == nullptr || answers.prompt != entry->prompt->id || field >= answers.fields.size() ||
      !answers.fields[field].set_text(text)) {
    return false;
  }
  app.activate(target::FocusPromptField{field});
  return true;
}

}  // namespace remote::app::pages::session
