#pragma once
// One line of text cut to a width with a trailing "…", so a long name never runs under the
// controls beside it. Accessible names keep the whole text; only the picture is cut.
#include <string>
#include <string_view>

#include "platform/ui/text_render/text_renderer.hpp"

namespace remote::app::pages {

// `text` itself when it fits in `max_width`; otherwise its longest prefix (whole characters)
// followed by "…" that fits, or "" when not even "…" fits.
std::string fitted_text(const varn_ui::text_render::TextRenderer& text, std::string_view line, double size,
                        varn_ui::scene::FontWeight weight, double max_width);

}  // namespace remote::app::pages
