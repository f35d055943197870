#pragma once
// What the dialog says for each kind of confirmation: title, body, confirm label and the
// description assistive tools read instead of the body.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/widget/button.hpp"
#include "remote/app/pending_confirmation.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::confirm {

// One block of the body as painted: wrapped text, or a key fingerprint that keeps a line of its
// own and is never broken inside.
struct BodyPart {
  std::string text;
  bool fingerprint = false;
  friend bool operator==(const BodyPart&, const BodyPart&) = default;
};

struct DialogTexts {
  std::string title;
  std::string body;  // the whole sentence
  std::vector<BodyPart> body_parts;  // the body as painted
  std::string confirm_label;
  std::string description;
  varn_ui::widget::button::Style confirm_style = varn_ui::widget::button::Style::Primary;
};

// `name` is the profile's current name, or "this saved connection" once it is gone.
DialogTexts dialog_texts(const PendingConfirmation& pending, std::string_view name);
// The texts of the pending confirmation, named after the current row. Needs a pending one.
DialogTexts current_texts(Seen app);

}  // namespace remote::app::pages::confirm
