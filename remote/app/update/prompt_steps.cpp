// The login question's card: which field takes typing, and handing the answers over or ending
// the attempt. The answers themselves never enter the state: the effects runner takes them from
// the card's fields and wipes them there.
#include "remote/app/update/steps.hpp"

namespace remote::app::steps {

void focus_prompt_field(AppState& state, std::size_t field) {
  if (SessionEntry* entry = state.asking(); entry != nullptr && field < entry->prompt->fields.size()) {
    entry->prompt_focus = field;
  }
}

void submit_prompt(AppState& state, Effects& effects) {
  if (SessionEntry* entry = state.asking()) {
    effects.request(effect::AnswerPrompt{entry->key, entry->prompt->id});
    // The session takes the question down as it takes the answers; the card goes at once.
    entry->prompt.reset();
    entry->prompt_focus = 0;
  }
}

void cancel_prompt(AppState& state, Effects& effects) {
  if (SessionEntry* entry = state.asking()) {
    effects.request(effect::CancelPrompt{entry->key, entry->prompt->id});
    entry->prompt.reset();
    entry->prompt_focus = 0;
  }
}

}  // namespace remote::app::steps
