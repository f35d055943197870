/*
 * Checks the values typed into a connection form and turns them into a profile. validate_form
 * gathers every message in field order, and message_field later finds the field a message belongs
 * to by its opening words, so message texts and prefixes must change together. profile_from_form
 * does not validate: it trims, drops what the kind does not keep and fills in defaults.
 */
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
// Lacks the final full stop of the message below, so message_field matches it whatever follows
// these words.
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

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The limits every saved text keeps, checked on the trimmed text that is saved. Host and user
// reach the network, so they are also single-line names.
struct TextRule {
  std::string_view label;
  std::string FormValues::*value;
  bool single_line;
};
constexpr TextRule kTextRules[] = {
    {"Name", &FormValues::name, false},
    {"Host", &FormValues::host, true},
    {"User", &FormValues::user, true},
    {"Group", &FormValues::group, false},
};

// Applies the one rule with this label; a label without a row adds nothing. Length is tested
// first, so a field gets at most one message here. Empty text passes, as required fields are
// checked in validate_form.
void check_text_limits(const FormValues& form, std::string_view label, std::vector<std::string>& messages) {
  for (const TextRule& rule : kTextRules) {
    if (rule.label != label) {
      continue;
    }
    const std::string_view text = trim(form.*rule.value);
    if (text.size() > kMaxTextBytes) {
      messages.push_back(std::string(rule.label) + " is too long: at most " + std::to_string(kMaxTextBytes) +
                         " bytes");
    } else if (rule.single_line && has_control_character(text)) {
      messages.push_back(std::string(rule.label) + " must not contain control characters");
    }
  }
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      return true;
    }
  }
  return false;
}

// Accepts decimal digits after one optional plus sign: "+22" and "0022" both give 22, while "0",
// "+" and "22a" give nullopt.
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
    // Checking after every digit keeps the value small enough that the next multiplication cannot
    // overflow, however long the text. "65536" stops here at its last digit: 6553 * 10 + 6.
    if (value > 65535) {
      return std::nullopt;
    }
  }
  if (value == 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Reports one problem at most, the authentication mismatch before the endpoint id. An empty Varn
// host passes, so validate_form shows just "Host is required" for it.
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
  check_text_limits(form, "Name", messages);
  if (trim(form.host).empty()) {
    messages.emplace_back(kHostRequired);
  }
  check_text_limits(form, "Host", messages);
  if (form.kind != ConnectionKind::Varn && !parse_port(form.port)) {
    messages.emplace_back(kBadPort);
  }
  // Only SSH and RDP profiles keep the user name.
  if (form.kind == ConnectionKind::Ssh || form.kind == ConnectionKind::Rdp) {
    check_text_limits(form, "User", messages);
  }
  check_text_limits(form, "Group", messages);
  if (auto target = check_target(form.kind, form.host, form.auth)) {
    messages.push_back(std::move(*target));
  }
  return messages;
}

// Messages about user, group or authentication match no prefix and belong to the whole form.
FormField message_field(std::string_view message) {
  if (starts_with(message, kNameRequired))
    return FormField::Name;
  if (starts_with(message, kHostRequired) || starts_with(message, "Host "))
    return FormField::Host;
  if (starts_with(message, "Name "))
    return FormField::Name;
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
    // An unreadable port becomes the kind's default, for example 5900 for Vnc; a Varn device
    // stores 0 whatever was typed.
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
