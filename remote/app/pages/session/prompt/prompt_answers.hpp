#pragma once
// The answers being typed into the login question's card, between frames. They live only here,
// in fields that wipe what they held, and leave only as SecretStrings handed to the session.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/widget/secret_input.hpp"
#include "remote/ssh/login_prompt.hpp"
#include "remote/ssh/secret_string.hpp"

namespace remote::app::pages::session {

struct PromptAnswers {
  std::uint64_t prompt = 0;  // the question the fields answer; 0 when none waits
  std::vector<varn_ui::widget::secret_input::SecretInput> fields;

  // A new question gets empty fields (echoing as it asks); a question that went away takes its
  // answers with it.
  void follow(const std::optional<ssh::LoginPrompt>& asked);
  // The answers in field order; the fields are wiped.
  std::vector<ssh::SecretString> take();
};

}  // namespace remote::app::pages::session
