#pragma once
// Texts the form shows, shared by its picture and its accessibility subtree.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "remote/app/form_state.hpp"

namespace remote::app::pages::form {

inline constexpr std::string_view kSaveHint = "Enter a name and target to save this connection.";

// The accessible names of the form's buttons (their pictures say "Save", "Cancel", "Delete").
inline constexpr std::string_view kSaveLabel = "Save connection";
inline constexpr std::string_view kCancelLabel = "Cancel";
inline constexpr std::string_view kDeleteLabel = "Delete connection";

// A text field's accessible name: the host field of a device form names the device node.
std::string_view field_name(const FormState& form, std::size_t field);

std::string_view title_of(bool editing);

// A device endpoint as a row shows it: its first 12 characters and "…" when it is longer.
std::string shortened_endpoint(std::string_view endpoint);

std::string joined(std::span<const std::string> parts, std::string_view separator);

}  // namespace remote::app::pages::form
