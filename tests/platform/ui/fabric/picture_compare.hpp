#pragma once
// Comparing a decoded picture with the test pattern it came from: the codec changes pixels a
// little everywhere, so pictures are compared by their mean colour error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>

#include "platform/ui/fabric/test_pattern.hpp"

namespace picture_compare {

// Mean absolute difference of the R, G and B channels; alpha is not compared.
inline double mean_colour_error(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size() || a.empty()) {
    return std::numeric_limits<double>::infinity();
  }
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      total += static_cast<std::uint64_t>(std::abs(int(a[i + channel]) - int(b[i + channel])));
    }
  }
  return static_cast<double>(total) / static_cast<double>(a.size() / 4 * 3);
}

struct BestMatch {
  std::uint64_t frame_index = 0;
  double error = std::numeric_limits<double>::infinity();
  double runner_up_error = std::numeric_limits<double>::infinity();
};

// Which frame of the pattern a picture shows, searched among `count` frames from `first` (all
// frames by default): the square's position tells them apart.
inline BestMatch best_pattern_frame(const varn_ui::fabric::TestPattern& pattern,
                                    std::span<const std::uint8_t> picture, std::uint64_t first = 0,
                                    std::optional<std::uint64_t> count = std::nullopt) {
  BestMatch best;
  const std::uint64_t end = first + count.value_or(pattern.period());
  for (std::uint64_t index = first; index < end; ++index) {
    const double error = mean_colour_error(pattern.render(index), picture);
    if (error < best.error) {
      best.runner_up_error = best.error;
      best = {index, error, best.runner_up_error};
    } else if (error < best.runner_up_error) {
      best.runner_up_error = error;
    }
  }
  return best;
}

inline bool every_alpha_is_opaque(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) {
      return false;
    }
  }
  return true;
}

}  // namespace picture_compare
