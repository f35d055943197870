#include "remote/doc/profile_form.hpp"

#include <algorithm>

#include "platform/base/text.hpp"
#include "platform/identity/endpoint_id.hpp"

namespace remote::doc {
namespace {

using varn_base::text::trim;

constexpr std::string_view kNameRequired = "Name is required";
constexpr std::string_view kHostRequired = "Host is required";
constexpr std::string_view kBadPort = "Port must be 1–65535";
constexpr std::string_view kBadEndpointPrefix = "Varn device node must be an exact certified endpoint id";
constexpr std::string_view kBadEndpoint = "Varn device node must be an exact certified endpoint id.";

std::string_view auth_mismatch_message(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::Ssh:
      return "SSH profiles support password or public-key authentication.";
    case ConnectionKind::Vnc:
      return "VNC profiles support password authentication only.";
    case ConnectionKind::Rdp:
      return "RDP profiles support password authentication only.";
    case ConnectionKind::Varn:
      return "Varn device profiles must use Varn device identity.";
  }
  return {};
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::uint16_t> parse_port(std::string_view text) {
  std::string_view digits = trim(text);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) {
      return std::nullopt;
    }
  }
  if (value == 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> check_target(ConnectionKind kind, std::string_view host, AuthMethod auth) {
  const auto allowed = allowed_auth(kind);
  if (std::ranges::find(allowed, auth) == allowed.end()) {
    return std::string(auth_mismatch_message(kind));
  }
  const std::string_view trimmed = trim(host);
  if (kind == ConnectionKind::Varn && !trimmed.empty() && !varn_identity::EndpointId::parse(trimmed)) {
    return std::string(kBadEndpoint);
  }
  return std::nullopt;
}

std::vector<std::string> validate_form(const FormValues& form) {
  std::vector<std::string> messages;
  if (trim(form.name).empty()) {
    messages.emplace_back(kNameRequired);
  }
  if (trim(form.host).empty()) {
    messages.emplace_back(kHostRequired);
  }
  if (form.kind != ConnectionKind::Varn && !parse_port(form.port)) {
    messages.emplace_back(kBadPort);
  }
  if (auto target = check_target(form.kind, form.host, form.auth)) {
    messages.push_back(std::move(*target));
  }
  return messages;
}

FormField message_field(std::string_view message) {
  if (starts_with(message, kNameRequired))
    return FormField::Name;
  if (starts_with(message, kHostRequired))
    return FormField::Host;
  if (starts_with(message, kBadEndpointPrefix))
    return FormField::Host;
  if (starts_with(message, "Port"))
    return FormField::Port;
  return FormField::Form;
}

ConnectionProfile profile_from_form(const FormValues& form, const varn_base::Uuid& id) {
  const bool keeps_user = form.kind == ConnectionKind::Ssh || form.kind == ConnectionKind::Rdp;
  std::uint16_t port = 0;
  if (form.kind != ConnectionKind::Varn) {
    port = parse_port(form.port).value_or(default_port(form.kind));
  }
  return ConnectionProfile{
      .id = id,
      .name = std::string(trim(form.name)),
      .host = std::string(trim(form.host)),
      .port = port,
      .user = keeps_user ? std::string(trim(form.user)) : std::string(),
      .kind = form.kind,
      .auth = form.auth,
      .group = std::string(trim(form.group)),
      .favorite = false,
      .last_used = "Never",
      .presence = Presence::Unknown,
  };
}

}  // namespace remote::doc
