/*
 * Builds the form's display texts: field names, the title, shortened endpoints and joined lists.
 * The functions keep no state and depend on their arguments alone.
 */
#include "remote/app/pages/form/form_texts.hpp"

#include "platform/ui/widget/utf8.hpp"

namespace remote::app::pages::form {

std::string_view field_name(const FormState& form, std::size_t field) {
  static constexpr std::string_view kNames[kFieldCount] = {"", "Connection name", "Host name or IP address", "Port",
                                                           "User name", "Group"};
  if (field >= kFieldCount) {
    return {};
  }
  return field == kHostField && form.kind == doc::ConnectionKind::Varn ? "Device node" : kNames[field];
}
namespace {

constexpr std::size_t kEndpointShownCharacters = 12;

}  // namespace

std::string_view title_of(bool editing) { return editing ? "Edit connection" : "New connection"; }

std::string shortened_endpoint(std::string_view endpoint) {
  std::size_t end = 0;
  // Steps by UTF-8 boundary, not by byte, so the cut can't split a multi-byte character. A
  // 12-character endpoint comes back whole.
  for (std::size_t shown = 0; shown < kEndpointShownCharacters && end < endpoint.size(); ++shown) {
    end = varn_ui::widget::utf8::next_boundary(endpoint, end);
  }
  if (end >= endpoint.size()) {
    return std::string(endpoint);
  }
  return std::string(endpoint.substr(0, end)) + "…";
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string text;
  for (const std::string& part : parts) {
    // Tests the text so far, not the position: "", "a", "b" with ", " gives "a, b", while "a", "",
    // "b" gives "a, , b".
    if (!text.empty()) {
      text += separator;
    }
    text += part;
  }
  return text;
}

}  // namespace remote::app::pages::form
