#include "remote/app/pages/shell/text_entry.hpp"

#include <algorithm>

#include "platform/ui/widget/utf8.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

// Copies an input's text into the model behind it; a new search also starts the list at the top.
void update_model(const View& app, std::size_t field) {
  app.activate(target::EditField{field, app.frame.text_inputs[field].text()});
  if (field == kSearchField) {
    app.frame.list.scroll = 0.0;
  }
}

}  // namespace

std::string digits_only(std::string_view text) {
  std::string digits;
  std::ranges::copy_if(text, std::back_inserter(digits), [](char c) { return c >= '0' && c <= '9'; });
  return digits;
}

bool offer_to_focused_input(const View& app, const varn_ui::input::Event& event,
                            const varn_ui::text_render::TextRenderer& text, varn_ui::widget::Clipboard& clipboard) {
  if (!app.state.focused_field) {
    return false;
  }
  const std::size_t field = *app.state.focused_field;
  auto& input = app.frame.text_inputs[field];
  const auto result = input.handle_event(event, text, clipboard);
  if (result.handled) {
    app.request_redraw();
  }
  if (!result.text_changed) {
    return result.handled;
  }
  if (field == kPortField) {
    if (std::string digits = digits_only(input.text()); digits != input.text()) {
      input.set_text(digits);
    }
  }
  update_model(app, field);
  return true;
}

bool set_field_text(const View& app, std::size_t field, std::string_view text) {
  // The input would drop control characters (and bytes that are not UTF-8) without a word: the
  // caller is told instead, and the field keeps what it had.
  if (varn_ui::widget::utf8::loses_characters_on_one_line(text)) {
    app.activate(target::ShowNotice{"Control characters cannot be entered into a field; nothing was changed."});
    return false;
  }
  const std::string value = field == kPortField ? digits_only(text) : std::string(text);
  // The input decides what one line of text becomes (a line feed turns into a space); the model
  // takes its result.
  auto& input = app.frame.text_inputs[field];
  input.set_text(value);
  if (field == kSearchField) {
    list::set_search(app, input.text());
  } else {
    app.activate(target::EditField{field, input.text()});
  }
  app.activate(target::Focus{field});
  return true;
}

}  // namespace remote::app::pages::shell
