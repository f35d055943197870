#include "remote/app/pages/fitted_text.hpp"

#include <vector>

namespace remote::app::pages {
namespace {

constexpr std::string_view kEllipsis = "…";

bool starts_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string fitted_text(const varn_ui::text_render::TextRenderer& text, std::string_view line, double size,
                        varn_ui::scene::FontWeight weight, double max_width) {
  if (text.measure_weighted(line, size, weight).width <= max_width) {
    return std::string(line);
  }
  // Cut points at character starts; the widest prefix that fits with the ellipsis wins.
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at < line.size(); ++at) {
    if (starts_character(line[at])) {
      cuts.push_back(at);
    }
  }
  const auto fits = [&](std::size_t cut) {
    std::string candidate(line.substr(0, cut));
    candidate += kEllipsis;
    return text.measure_weighted(candidate, size, weight).width <= max_width;
  };
  std::size_t low = 0;
  std::size_t high = cuts.size();  // cuts[0, low) fit, cuts[high, end) do not
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (fits(cuts[middle])) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low == 0) {
    return text.measure_weighted(kEllipsis, size, weight).width <= max_width ? std::string(kEllipsis) : std::string();
  }
  std::string fitted(line.substr(0, cuts[low - 1]));
  // A space before the ellipsis reads as a cut between words, not inside one.
  while (!fitted.empty() && fitted.back() == ' ') {
    fitted.pop_back();
  }
  return fitted + std::string(kEllipsis);
}

}  // namespace remote::app::pages
