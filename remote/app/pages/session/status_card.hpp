#pragma once
// What the status card says for a session that is not live: title, detail lines, tone and
// buttons, chosen from the status, the profile's kind and the server key's state; and how the
// card is painted from its geometry.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/ui/widget/button.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::app::pages::session {

enum class Tone : std::uint8_t { Muted, Warning, Danger };

struct CardContent {
  std::string title;
  std::vector<std::string> lines;
  Tone tone = Tone::Muted;
  std::vector<CardButton> buttons;  // row order, ending with BackToList
};

// Which attempt failed and when (the clock time as the card shows it).
struct FailedAttempt {
  unsigned number = 1;
  std::string time;
};

// Nothing while Connected: the live view shows instead. No status means no session. A failed
// card with `attempt` says which attempt it was, so a retry that fails at once still shows.
std::optional<CardContent> card_content(const std::optional<remote::session::SessionStatus>& status,
                                        doc::ConnectionKind kind,
                                        const std::optional<ssh::HostKeyProblem>& host_key,
                                        const std::optional<FailedAttempt>& attempt = std::nullopt);

// "14:03:22" in local time.
std::string clock_time(std::chrono::system_clock::time_point at);

// The detail lines as painted: a line wider than `width` is broken at spaces, and a word wider
// than `width` by itself between code points, so every piece fits; each piece takes a line
// slot of its own. Nothing is broken when `width` leaves no room at all.
std::vector<std::string> wrap_detail_lines(const std::vector<std::string>& lines, double width,
                                           const std::function<double(std::string_view)>& width_of);

std::string_view card_button_label(CardButton button);

// `text` centred on `centre_x`, its top at `top`.
void draw_centred(const PaintContext& context, std::string_view text, double centre_x, double top, double size,
                  varn_ui::scene::FontWeight weight, varn_ui::scene::Color colour);
// A button of `style` in `rect`, showing its hover while `pointer` is over it.
void paint_button(const PaintContext& context, std::string_view label, varn_ui::widget::button::Style style,
                  const varn_ui::scene::Rect& rect, varn_ui::scene::Point pointer);

// The card with what every session card starts with: the kind's badge, the profile's name and
// address, and `title` in a pill of `tone`; the rest starts 230 below `top`.
void paint_card_header(const PaintContext& context, const varn_ui::scene::Rect& card, double top,
                       const doc::ConnectionProfile& profile, std::string_view title, Tone tone);

void paint_card(const PaintContext& context, const CardContent& content, const CardGeometry& geometry,
                const doc::ConnectionProfile& profile, varn_ui::scene::Point pointer);

}  // namespace remote::app::pages::session
