#pragma once
// How much of a colour the program's window shows inside a control's bounds (as the
// accessibility tree reports them): enough to tell a remote picture from an empty black area.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "tests/remote/app/window/picture.hpp"

namespace remote::e2e {

// Pixels within `bounds` ([x0, y0, x1, y1], logical pixels at scale 1) whose channels each lie
// within `tolerance` of `rgb` (0xRRGGBB).
std::size_t pixels_near(const app::window_testing::Picture& picture, const nlohmann::json& bounds,
                        std::uint32_t rgb, int tolerance);

// The number of pixels within `bounds`.
std::size_t area_of(const nlohmann::json& bounds);

}  // namespace remote::e2e
