#pragma once
// Texts the form shows, shared by its picture and its accessibility subtree.
#include <span>
#include <string>
#include <string_view>

namespace remote::app::pages::form {

inline constexpr std::string_view kSaveHint = "Enter a name and target to save this connection.";

std::string_view title_of(bool editing);

// A device endpoint as a row shows it: its first 12 characters and "…" when it is longer.
std::string shortened_endpoint(std::string_view endpoint);

std::string joined(std::span<const std::string> parts, std::string_view separator);

}  // namespace remote::app::pages::form
