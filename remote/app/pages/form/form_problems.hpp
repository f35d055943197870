#pragma once
// Which validation messages the form shows at this moment, and which field a failed save
// focuses.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "remote/app/form_state.hpp"

namespace remote::app::pages::form {

// All messages once a save has failed; before that only the messages of fields the user has
// left (name, host, port), in validation order.
std::vector<std::string> shown_problems(const FormState& form);

// The first empty or invalid field a failed save should focus: an empty name, an empty host, a
// Varn host that is no endpoint id, an empty port; none when the problems lie elsewhere.
std::optional<std::size_t> field_to_fix(const FormState& form);

}  // namespace remote::app::pages::form
