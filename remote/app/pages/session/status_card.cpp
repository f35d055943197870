/*
 * Chooses the words, tone and buttons of the session page's status card and paints them. The
 * status, profile kind, key problem and failed attempt become a content value, or none when the
 * session is connected. The caller wraps that content's lines, works out a geometry from the
 * wrapped count, and passes both back for painting, so a change to the lines after the geometry is
 * made would put them out of step. Nothing is kept between frames: hover is worked out anew from
 * the pointer at each paint.
 */
#include "remote/app/pages/session/status_card.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

#include "platform/ui/surface/surface.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/list_model.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::FontWeight;
namespace {

using remote::session::SessionStatus;
using State = SessionStatus::State;
using varn_ui::scene::Point;

struct CardButtonLabel {
  CardButton button;
  std::string_view label;
};
// A button that a card can carry needs a row here, because card_button_label uses the search
// result without testing for a miss.
constexpr std::array<CardButtonLabel, 5> kButtonLabels{{
    {CardButton::Retry, "Retry"},
    {CardButton::TrustKey, "Trust key"},
    {CardButton::ForgetKey, "Forget key"},
    {CardButton::EditProfile, "Edit profile"},
    {CardButton::BackToList, "Back to list"},
}};

// The first detail line of the "Connection not available" card; the status's own message follows
// it.
std::string_view unavailable_line(doc::ConnectionKind kind) {
  switch (kind) {
    case doc::ConnectionKind::Ssh:
    case doc::ConnectionKind::Vnc:
      return "Use Varn device control now, or install Remote with live network and host-key trust access.";
    case doc::ConnectionKind::Rdp:
      return "Edit this saved profile to use SSH, VNC, or Varn device control.";
    case doc::ConnectionKind::Varn:
      return "No connection was attempted.";
  }
  return "";
}

// The key button that a server key's state adds, if any.
std::optional<CardButton> key_button(const std::optional<ssh::HostKeyProblem>& host_key) {
  // Only an unknown or a changed key adds a button. Another key state gives none, and a failed
  // card then keeps Retry.
  if (!host_key) {
    return std::nullopt;
  }
  if (std::holds_alternative<ssh::HostKeyProblem::NeedsTrust>(host_key->kind)) {
    return CardButton::TrustKey;
  }
  if (std::holds_alternative<ssh::HostKeyProblem::Changed>(host_key->kind)) {
    return CardButton::ForgetKey;
  }
  return std::nullopt;
}

// What a key problem says on the card, each key on a line of its own so two keys can be compared
// line by line; nothing for other failures, whose message is shown as it is.
std::optional<std::vector<std::string>> key_lines(const std::optional<ssh::HostKeyProblem>& host_key) {
  if (!host_key) {
    return std::nullopt;
  }
  if (const auto* needs = std::get_if<ssh::HostKeyProblem::NeedsTrust>(&host_key->kind)) {
    return std::vector<std::string>{"The server's SSH host key needs explicit trust:", ssh::spelled(needs->observed)};
  }
  if (const auto* changed = std::get_if<ssh::HostKeyProblem::Changed>(&host_key->kind)) {
    // The labels have lines of their own, so both keys start a line and can be compared one under
    // the other.
    return std::vector<std::string>{"The server's SSH host key changed. Connection blocked.", "Expected:",
                                    ssh::spelled(changed->expected), "Received:", ssh::spelled(changed->observed)};
  }
  return std::nullopt;
}

varn_ui::scene::Color tone_colour(Tone tone, const varn_ui::tokens::colors::Colors& colors) {
  switch (tone) {
    case Tone::Warning:
      return colors.warning;
    case Tone::Danger:
      return colors.danger;
    case Tone::Muted:
      break;
  }
  return colors.muted;
}

// Where the longest leading run of whole code points of `word` that fits in `width` ends; at
// least one code point, so breaking always moves on.
std::size_t fitting_prefix(std::string_view word, double width, const std::function<double(std::string_view)>& width_of) {
  // `end` is the last boundary known to fit. With 10 for a character and a width of 35 it moves
  // through 1, 2 and 3, and the loop stops at 4, where 40 is too wide. An empty word gives 0.
  std::size_t end = 0;
  for (std::size_t next = 1; next <= word.size(); ++next) {
    // UTF-8 continuation bytes have the top bits 10, so a cut before one would split a character.
    // For "é", two bytes long, 1 is skipped and 2 is taken. The size test comes first because
    // `next` may equal the length.
    if (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80) {
      continue;  // inside a code point
    }
    // The first code point is accepted without measuring, which is what guarantees progress.
    if (end != 0 && width_of(word.substr(0, next)) > width) {
      break;
    }
    end = next;
  }
  return end;
}

}  // namespace

// With 10 for a character and a width of 50, "ab cde fghijkl" becomes "ab", "cde", "fghij" and
// "kl". "ab cde" would be 60, so "ab" is closed; the last word is 70 by itself and is cut after
// five characters.
std::vector<std::string> wrap_detail_lines(const std::vector<std::string>& lines, double width,
                                           const std::function<double(std::string_view)>& width_of) {
  if (width <= 0) {
    return lines;
  }
  std::vector<std::string> wrapped;
  for (const std::string& line : lines) {
    // A line that fits is kept untouched, with its spaces as they are.
    if (width_of(line) <= width) {
      wrapped.push_back(line);
      continue;
    }
    std::string current;
    std::string_view rest = line;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      // Without a further space `space` is npos, so the word is all that remains and `rest`
      // becomes empty, which ends the loop.
      std::string_view word = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
      if (width_of(candidate) <= width) {
        current = std::move(candidate);
        continue;
      }
      // Empty when the word that is too wide comes first in the line; pushing it then would add a
      // blank line.
      if (!current.empty()) {
        wrapped.push_back(std::move(current));
      }
      // Ends because fitting_prefix removes at least one code point each time. A single character
      // wider than the card still gets a line of its own.
      while (width_of(word) > width) {
        const std::size_t end = fitting_prefix(word, width, width_of);
        wrapped.emplace_back(word.substr(0, end));
        word.remove_prefix(end);
      }
      // The tail of a cut word stays open, so the next word can join it if both fit.
      current = std::string(word);
    }
    // Nothing is left over when the cutting used up the last word completely.
    if (!current.empty()) {
      wrapped.push_back(std::move(current));
    }
  }
  return wrapped;
}

void draw_centred(const PaintContext& context, std::string_view text, double centre_x, double top, double size,
                  FontWeight weight, varn_ui::scene::Color colour) {
  const double width = context.text.measure_weighted(text, size, weight).width;
  context.text.draw_text_weighted(context.scene, text, Point{centre_x - width / 2, top}, size, weight, colour);
}

// Only paints. The caller registers the same rectangle as a control, otherwise the button would
// not react to a press.
void paint_button(const PaintContext& context, std::string_view label, varn_ui::widget::button::Style style,
                  const varn_ui::scene::Rect& rect, Point pointer) {
  varn_ui::widget::button::Button button{.label = std::string(label), .style = style};
  button.hovered = rect.contains(pointer);
  button.draw(context.scene, context.text, context.colors, rect);
}

std::string_view card_button_label(CardButton button) {
  return std::ranges::find(kButtonLabels, button, &CardButtonLabel::button)->label;
}

std::string clock_time(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  // localtime_r fills the caller's own struct rather than a buffer shared with other calls. When
  // the time cannot be converted, the card shows dashes instead of unset fields.
  if (localtime_r(&seconds, &local) == nullptr) {
    return "--:--:--";
  }
  // The usual text takes 8 characters and the terminator; snprintf cuts anything longer than the
  // buffer.
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The cases below list only the buttons of their own state. The key button and BackToList are
// added after the switch, so they apply to a card without a status as well.
std::optional<CardContent> card_content(const std::optional<SessionStatus>& status, doc::ConnectionKind kind,
                                        const std::optional<ssh::HostKeyProblem>& host_key,
                                        const std::optional<FailedAttempt>& attempt) {
  const bool device = kind == doc::ConnectionKind::Varn;
  CardContent card;
  if (!status) {
    card = {"Not connected",
            {"This transport is unavailable in this build.", "Your saved connection is unchanged."},
            Tone::Muted,
            {}};
  } else {
    switch (status->state) {
      case State::Connected:
        return std::nullopt;
      case State::Connecting:
        card = {device ? "Waiting for consent…" : "Connecting…",
                {device ? "Opening an authenticated route to the exact target, then waiting for it to share a "
                          "workspace surface…"
                        : "Negotiating the transport and authenticating…"},
                Tone::Warning,
                {}};
        break;
      case State::Closed:
        card = {"Session ended", {"The remote closed the session."}, Tone::Muted, {}};
        break;
      case State::Unavailable:
        card = {"Connection not available",
                {std::string(unavailable_line(kind)), status->message},
                Tone::Muted,
                {CardButton::EditProfile}};
        break;
      case State::Failed:
        card = {"Connection failed",
                {status->message, "This is the real error — nothing is simulated."},
                Tone::Danger,
                {CardButton::Retry}};
        // The spelled-out key lines replace the status message, but the card's closing line is
        // carried over first, since the assignment below discards the old lines. A changed key
        // gives five lines and this one.
        if (auto lines = key_lines(host_key)) {
          // The status keeps the whole sentence for assistive tools and callers.
          lines->push_back(card.lines.back());
          card.lines = std::move(*lines);
        }
        // Added after the key lines have replaced the others, so it ends the card in either case,
        // as in "Attempt 2 · failed at 14:03:22".
        if (attempt) {
          card.lines.push_back("Attempt " + std::to_string(attempt->number) + " · failed at " + attempt->time);
        }
        break;
    }
  }
  // This runs for any state that has a card. A failed card with an untrusted key goes from Retry
  // to TrustKey, BackToList; an unavailable one keeps EditProfile after the key button.
  if (const auto key = key_button(host_key)) {
    // The key button takes Retry's place: trusting or forgetting reconnects by itself.
    std::erase(card.buttons, CardButton::Retry);
    card.buttons.insert(card.buttons.begin(), *key);
  }
  card.buttons.push_back(CardButton::BackToList);
  return card;
}

// The offsets from `top` form one column: the badge spans 34 to 102, the name starts at 124, the
// address at 154, and the pill spans 184 to 214. That leaves 16 before the content at 230, so
// moving one part means checking its neighbours.
void paint_card_header(const PaintContext& context, const varn_ui::scene::Rect& card, double top,
                       const doc::ConnectionProfile& profile, std::string_view title, Tone tone_of_title) {
  const auto& colors = context.colors;
  const varn_ui::scene::Color tone = tone_colour(tone_of_title, colors);
  const double x = card.center().x;
  varn_ui::surface::card(context.scene, card, 16, colors.panel);

  const Point badge{x, top + 68};
  context.scene.fill_circle(badge, 34, tone.with_opacity(0.14));
  context.scene.stroke_circle(badge, 34, 2, tone.with_opacity(0.9));
  draw_centred(context, doc::kind_short_label(profile.kind), x, badge.y - 10, 15, FontWeight::Bold, colors.text);
  draw_centred(context, profile.name, x, top + 124, 20, FontWeight::Bold, colors.text);
  draw_centred(context, display_address(profile) + " · " + std::string(doc::kind_long_label(profile.kind)), x,
               top + 154, 13, FontWeight::Regular, colors.muted);

  const varn_ui::scene::Size title_size = context.text.measure_weighted(title, 13, FontWeight::Semibold);
  // The 44 is 28 before the title and 16 after it. The dot, centred at 16 with radius 4, ends at
  // 20 and so stays 8 clear of the text.
  const double pill_width = title_size.width + 44;
  const varn_ui::scene::Rect pill = varn_ui::scene::Rect::from_size(x - pill_width / 2, top + 184, pill_width, 30);
  varn_ui::surface::pill(context.scene, pill, tone, 0.16, 0.55);
  context.scene.fill_circle(Point{pill.x0 + 16, pill.center().y}, 4, tone);
  context.text.draw_text_weighted(context.scene, title, Point{pill.x0 + 28, pill.center().y - title_size.height / 2},
                                  13, FontWeight::Semibold, colors.text);
}

// Expects lines that are already wrapped, and a geometry made from this same content, because the
// buttons come from its slots and not from `content`.
void paint_card(const PaintContext& context, const CardContent& content, const CardGeometry& geometry,
                const doc::ConnectionProfile& profile, Point pointer) {
  const auto& colors = context.colors;
  const double x = geometry.centre_x;
  const double top = geometry.top;
  paint_card_header(context, geometry.card, top, profile, content.title, content.tone);

  for (std::size_t i = 0; i < content.lines.size(); ++i) {
    // Lines are 22 apart, so the third one starts at top + 274.
    draw_centred(context, content.lines[i], x, top + 230 + 22 * static_cast<double>(i), 13, FontWeight::Regular, colors.muted);
  }
  for (const CardButtonSlot& slot : geometry.buttons) {
    paint_button(context, card_button_label(slot.button),
                 slot.button == CardButton::BackToList ? varn_ui::widget::button::Style::Primary
                                                       : varn_ui::widget::button::Style::Secondary,
                 slot.rect, pointer);
  }
}

}  // namespace remote::app::pages::session
