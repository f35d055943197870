/*
 * Moves focus through the same Focus target a field's hit region carries, then flags the next
 * paint to scroll it into view.
 */
#include "remote/app/pages/form/form_page.hpp"

#include "remote/app/pages/form/form_choices.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::form {

void focus_next_field(const View& app) {
  app.activate(target::Focus{next_field(app.state.form.kind, app.state.focused_field)});
  app.frame.form_view.reveal_focus = true;
}

}  // namespace remote::app::pages::form
