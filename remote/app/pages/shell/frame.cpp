/*
 * Builds the window's frame state and, in follow_state, brings it into line with the model's text,
 * focus and waiting prompt. Data flows one way here, from AppState to Frame, and text and focus
 * are written only where they differ.
 */
#include "remote/app/pages/shell/frame.hpp"

#include "remote/app/app_state.hpp"
#include "remote/app/pages/shell/shell.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::widget::text_input::TextInput;

constexpr double kInputTextSize = 14.0;

// Entry order must match the field index constants such as kSearchField and kHostField, because
// follow_state indexes this array with them.
std::array<TextInput, kFieldCount> make_text_inputs() {
  return {TextInput("Search machines…  ( / )", kInputTextSize), TextInput("My machine", kInputTextSize),
          TextInput("hostname or IP", kInputTextSize),          TextInput("Port", kInputTextSize),
          TextInput("username", kInputTextSize),                TextInput("group (optional)", kInputTextSize)};
}

}  // namespace

Frame::Frame(Clock::time_point now) : text_inputs(make_text_inputs()), last_frame(now) {}

void follow_state(Frame& frame, const AppState& state) {
  frame.text_inputs[kHostField].set_placeholder(state.form.kind == doc::ConnectionKind::Varn
                                                    ? "certified Varn endpoint id"
                                                    : "hostname or IP");
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    TextInput& input = frame.text_inputs[field];
    const std::string* model = field == kSearchField ? &state.search_text : state.form.text_of(field);
    // A null model means the field has no text to follow. Equal text is not set again, so an input
    // that already matches keeps its caret and selection.
    if (model != nullptr && input.text() != *model) {
      input.set_text(*model);
    }
    // With no focused_field the comparison is false for each field, so any focused input is
    // blurred.
    const bool focused = state.focused_field == field;
    if (focused && !input.focused()) {
      input.focus();
    } else if (!focused && input.focused()) {
      input.blur();
    }
  }
  const SessionEntry* session = state.sessions.active_entry();
  frame.session_page.prompt_answers.follow(session != nullptr ? session->prompt : std::nullopt);
  // A form opened again starts at its top.
  if (!std::holds_alternative<page::Form>(state.page)) {
    frame.form_view.scroll = 0.0;
  }
}

}  // namespace remote::app::pages::shell
