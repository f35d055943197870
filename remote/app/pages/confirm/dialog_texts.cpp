/*
 * Produces the words of the confirmation dialog for painting and accessibility. The kind of
 * pending confirmation selects a row of fixed wording, whose placeholders are then filled with the
 * profile name or the observed key. The body comes out twice, as one string and as parts, so that
 * painting can treat a fingerprint differently from prose. Nothing is cached: each call reads the
 * current profile, so a rename shows at the next paint.
 */
#include "remote/app/pages/confirm/dialog_texts.hpp"

#include <array>
#include <initializer_list>

#include "platform/ui/widget/button.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::confirm {
namespace {

namespace button = varn_ui::widget::button;

// Holds views, not strings, so every entry must refer to text that lives as long as the program,
// as the literals below do.
struct Wording {
  std::string_view title;
  std::string_view body;
  std::string_view confirm_label;
  std::string_view description;
  varn_ui::widget::button::Style confirm_style;
};

// In the order of the PendingConfirmation alternatives. "{}" takes the profile name in titles
// and the observed algorithm and fingerprint, in that order, in the trust texts.
constexpr std::array<Wording, std::variant_size_v<PendingConfirmation>> kWordings{{
    {"Connect to {}?",
     "This opens a live remote session. Remote will recheck the saved target and access before anything is sent.",
     "Connect", "The target and access are rechecked before a remote session opens.", button::Style::Primary},
    {"Delete {}?",
     "This removes the shared saved profile from Remote. It does not modify the remote machine.", "Delete",
     "This removes the shared saved profile, not the remote machine.", button::Style::Destructive},
    {"Trust SSH key for {}?",
     "Verify this out of band before trusting: {} {}. This pin is private to this device.", "Trust key",
     "Verify {} {} out of band. This device-private trust is checked again before connecting.", button::Style::Primary},
    {"Forget SSH key for {}?",
     "This removes only this device's saved host-key pin. Reconnect to inspect and explicitly trust a replacement "
     "key.",
     "Forget key",
     "Remove this device-private pin, then reconnect to inspect a replacement key before trusting it.",
     button::Style::Primary},
}};

// Replaces each "{}" with the next value; a pattern without placeholders comes back unchanged.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  // With "Delete {}?" and the value "db", this appends "Delete ", then "db", then "?". Inserted
  // values are not searched again, so a profile named "{}" appears as it is.
  std::string out;
  const auto* value = values.begin();
  for (std::size_t at = 0; at < pattern.size();) {
    const std::size_t hole = pattern.find("{}", at);
    // When the values run out, the rest is copied as it stands, including any "{}" left in it.
    // Surplus values are ignored.
    if (hole == std::string_view::npos || value == values.end()) {
      out += pattern.substr(at);
      break;
    }
    out += pattern.substr(at, hole - at);
    out += *value++;
    at = hole + 2;
  }
  return out;
}

}  // namespace

DialogTexts dialog_texts(const PendingConfirmation& pending, std::string_view name) {
  // The variant's index is the row number, so reordering the alternatives without the table would
  // show the wrong wording and still compile.
  const Wording& wording = kWordings[pending.index()];
  DialogTexts texts{fill(wording.title, {name}), std::string(wording.body), {}, std::string(wording.confirm_label),
                    std::string(wording.description), wording.confirm_style};
  // One plain part is enough for every kind except trust, which replaces it below.
  texts.body_parts = {{texts.body}};
  if (const auto* trust = std::get_if<confirmation::TrustHostKey>(&pending)) {
    const auto& key = trust->observed;
    // The painted dialog uses body_parts rather than this string, so a change to the trust wording
    // has to be made in both places.
    texts.body = fill(wording.body, {key.algorithm, key.fingerprint});
    texts.description = fill(wording.description, {key.algorithm, key.fingerprint});
    // The key on a line of its own, so it reads as one thing to compare.
    texts.body_parts = {{"Verify this out of band before trusting:"},
                        {ssh::spelled(key), true},
                        {"This pin is private to this device."}};
  }
  return texts;
}

DialogTexts current_texts(Seen app) {
  // Requires a pending confirmation; paint() and accessibility() both check for one before
  // calling.
  const PendingConfirmation& pending = *app.state.pending_confirmation;
  const doc::ConnectionProfile* profile = app.find(connection_of(pending));
  // The view into the profile's name is needed only during this call, since the returned title is
  // a string of its own.
  return dialog_texts(pending, profile != nullptr ? std::string_view(profile->name) : "this saved connection");
}

}  // namespace remote::app::pages::confirm
