/*
 * Holds one input field per answer of the current login question, rebuilding them when the
 * question changes and emptying them when the answers are taken.
 */
#include "remote/app/pages/session/prompt/prompt_answers.hpp"

namespace remote::app::pages::session {

void PromptAnswers::follow(const std::optional<ssh::LoginPrompt>& asked) {
  if (!asked) {
    prompt = 0;
    fields.clear();  // each field wipes itself as it goes
    return;
  }
  // Same question: keep the fields, or half-typed answers would be lost.
  if (asked->id == prompt && asked->fields.size() == fields.size()) {
    return;
  }
  prompt = asked->id;
  fields.clear();
  fields.reserve(asked->fields.size());
  for (const ssh::PromptField& field : asked->fields) {
    fields.emplace_back(field.echo);
  }
}

std::vector<ssh::SecretString> PromptAnswers::take() {
  std::vector<ssh::SecretString> answers;
  answers.reserve(fields.size());
  for (auto& field : fields) {
    // Copy out before clearing.
    answers.emplace_back(field.text());
    field.clear();
  }
  return answers;
}

}  // namespace remote::app::pages::session
