/*
 * Translates between UI targets and the textual ids of controls, in both directions. control_id
 * turns a target into its id; request_of reads an id together with the way the control was invoked
 * and gives back a target, or a request that sets text or selects a row. Both use the same tables
 * and prefixes, so an id changed there changes for both. Targets without a payload match a whole
 * id, while the others put their value after a prefix.
 */
#include "remote/app/control_ids.hpp"

#include <array>
#include <charconv>

#include "platform/base/overloaded.hpp"
#include "remote/app/form_state.hpp"

namespace remote::app {
namespace {

using varn_base::Uuid;

// Targets without a payload, each with its one id.
struct FixedId {
  std::string_view id;
  UiTarget target;
};
// Read by target in control_id and by id in request_of, so neither may occur twice. The size is
// written out: with a larger size than entries, the rest would be default entries with an empty
// id.
const std::array<FixedId, 13>& fixed_ids() {
  static const std::array<FixedId, 13> table{{
      {"remote.nav.toggle", target::ToggleNavigation{}},
      {"remote.nav.list", target::ShowList{}},
      {"remote.connection.new", target::NewConnection{}},
      {"remote.form.save", target::Save{}},
      {"remote.form.cancel", target::CancelForm{}},
      {"remote.session.disconnect", target::Disconnect{}},
      {"remote.session.scale", target::ToggleScale{}},
      {"remote.session.fullscreen", target::ToggleFullscreen{}},
      {"remote.confirmation.confirm", target::Confirm{}},
      {"remote.confirmation.cancel", target::CancelConfirmation{}},
      {"remote.action.notice.dismiss", target::DismissNotice{}},
      {"remote.prompt.submit", target::SubmitPrompt{}},
      {"remote.prompt.cancel", target::CancelPrompt{}},
  }};
  return table;
}

// The verbs of "remote.connection:{uuid}:{verb}".
struct ConnectionVerb {
  std::string_view verb;
  UiTarget (*make)(const Uuid& id);
  // Gives a pointer into the passed target, or null when it holds another type; use it only while
  // that target lives.
  const Uuid* (*id_of)(const UiTarget& target);
};
// Makes both directions from one target type, so the two functions of an entry cannot disagree.
// The type needs an id member and must be constructible from a Uuid alone.
template <typename Target>
constexpr ConnectionVerb verb(std::string_view name) {
  return {name, [](const Uuid& id) -> UiTarget { return Target{id}; },
          [](const UiTarget& target) -> const Uuid* {
            const auto* held = std::get_if<Target>(&target);
            return held == nullptr ? nullptr : &held->id;
          }};
}
constexpr std::array<ConnectionVerb, 7> kConnectionVerbs{{
    verb<target::Select>("select"),
    verb<target::ToggleFavorite>("favorite"),
    verb<target::Edit>("edit"),
    verb<target::Connect>("connect"),
    verb<target::Delete>("delete"),
    verb<target::TrustHostKey>("trust-key"),
    verb<target::ForgetHostKey>("forget-key"),
}};

// The position is the field index, so the order must follow the field constants: Focus{2} becomes
// "remote.field:host".
constexpr std::array<std::string_view, kFieldCount> kFieldNames{"search", "name", "host", "port", "user", "group"};

constexpr std::string_view kFieldPrefix = "remote.field:";
constexpr std::string_view kConnectionPrefix = "remote.connection:";
constexpr std::string_view kKindPrefix = "remote.kind:";
constexpr std::string_view kAuthPrefix = "remote.auth:";
constexpr std::string_view kDevicePrefix = "remote.device:";
constexpr std::string_view kPromptAnswerPrefix = "remote.prompt.answer:";

// Exact labels; any other text selects SSH, as the form's first segment.
doc::ConnectionKind kind_of_label(std::string_view label) {
  // SSH is not in the list because it is the fallback, which also makes its own label come back as
  // SSH.
  for (const doc::ConnectionKind kind : {doc::ConnectionKind::Vnc, doc::ConnectionKind::Rdp, doc::ConnectionKind::Varn}) {
    if (label == doc::kind_short_label(kind)) {
      return kind;
    }
  }
  return doc::ConnectionKind::Ssh;
}

std::optional<std::size_t> parse_index(std::string_view text) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  // The whole text must be a number: "12" gives 12, while "", "12x", "-1" and a value too large
  // for size_t give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return index;
}

std::optional<ControlRequest> field_request(std::string_view name, const varn_ui::widget::Invocation& invocation) {
  for (std::size_t field = 0; field < kFieldNames.size(); ++field) {
    if (kFieldNames[field] != name) {
      continue;
    }
    // Setting a value replaces the field's text; any other invocation of the same id just focuses
    // the field.
    if (const auto* value = std::get_if<varn_ui::widget::SetValue>(&invocation)) {
      return SetFieldText{field, value->text};
    }
    return UiTarget{target::Focus{field}};
  }
  return std::nullopt;
}

// The uuid is the text up to the last ':'.
std::optional<ControlRequest> connection_request(std::string_view rest, const varn_ui::widget::Invocation& invocation) {
  // For "{uuid}:trust-key" the part before the colon is parsed as the uuid and "trust-key" is
  // looked up as the verb. Verbs must therefore contain no colon.
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const auto id = Uuid::parse(rest.substr(0, colon));
  const std::string_view name = rest.substr(colon + 1);
  if (!id) {
    return std::nullopt;
  }
  for (const ConnectionVerb& entry : kConnectionVerbs) {
    if (entry.verb != name) {
      continue;
    }
    // A Select invocation on the select id becomes SelectVisibleRow; other invocations of it give
    // the plain Select target.
    if (entry.verb == "select" && std::holds_alternative<varn_ui::widget::Select>(invocation)) {
      return SelectVisibleRow{*id};
    }
    return entry.make(*id);
  }
  return std::nullopt;
}

}  // namespace

// Gives nothing for a target that has no id of its own, such as StartSession, which the last
// visitor branch catches.
std::optional<std::string> control_id(const UiTarget& target) {
  for (const FixedId& fixed : fixed_ids()) {
    // The entire target is compared, which works as a lookup because these targets have no payload
    // to differ in.
    if (fixed.target == target) {
      return std::string(fixed.id);
    }
  }
  for (const ConnectionVerb& entry : kConnectionVerbs) {
    if (const Uuid* id = entry.id_of(target)) {
      return std::string(kConnectionPrefix) + id->to_string() + ":" + std::string(entry.verb);
    }
  }
  return std::visit(varn_base::Overloaded{
                        [](const target::Focus& focus) -> std::optional<std::string> {
                          // The index comes from the target and would otherwise read past the name
                          // table.
                          if (focus.field >= kFieldNames.size()) {
                            return std::nullopt;
                          }
                          return std::string(kFieldPrefix) + std::string(kFieldNames[focus.field]);
                        },
                        [](const target::SetKind& kind) -> std::optional<std::string> {
                          return std::string(kKindPrefix) + std::string(doc::kind_short_label(kind.kind));
                        },
                        [](const target::SetAuth& auth) -> std::optional<std::string> {
                          return std::string(kAuthPrefix) + std::string(doc::auth_option_id(auth.method));
                        },
                        [](const target::PickDevice& pick) -> std::optional<std::string> {
                          return std::string(kDevicePrefix) + std::to_string(pick.index);
                        },
                        [](const target::FocusPromptField& focus) -> std::optional<std::string> {
                          return std::string(kPromptAnswerPrefix) + std::to_string(focus.field);
                        },
                        [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                    },
                    target);
}

// Whole ids are tried before prefixes. "remote.connection.new" is matched here and would not fit
// the connection prefix anyway, since that ends in a colon. An unknown id gives nothing.
std::optional<ControlRequest> request_of(std::string_view id, const varn_ui::widget::Invocation& invocation) {
  for (const FixedId& fixed : fixed_ids()) {
    if (fixed.id == id) {
      return fixed.target;
    }
  }
  if (id.starts_with(kFieldPrefix)) {
    return field_request(id.substr(kFieldPrefix.size()), invocation);
  }
  if (id.starts_with(kConnectionPrefix)) {
    return connection_request(id.substr(kConnectionPrefix.size()), invocation);
  }
  if (id.starts_with(kKindPrefix)) {
    return UiTarget{target::SetKind{kind_of_label(id.substr(kKindPrefix.size()))}};
  }
  if (id.starts_with(kAuthPrefix)) {
    const auto method = doc::auth_from_option_id(id.substr(kAuthPrefix.size()));
    // An unknown option id selects Password instead of failing, much as an unknown kind label
    // selects SSH.
    return UiTarget{target::SetAuth{method.value_or(doc::AuthMethod::Password)}};
  }
  if (id.starts_with(kPromptAnswerPrefix)) {
    // Only the number's form is checked; whether the prompt has a field with that index is left to
    // whoever handles the request.
    const auto index = parse_index(id.substr(kPromptAnswerPrefix.size()));
    if (!index) {
      return std::nullopt;
    }
    if (const auto* value = std::get_if<varn_ui::widget::SetValue>(&invocation)) {
      return SetPromptAnswer{*index, value->text};
    }
    return UiTarget{target::FocusPromptField{*index}};
  }
  if (id.starts_with(kDevicePrefix)) {
    // A malformed index falls through to the empty result below; a well-formed one is not compared
    // with the device list here.
    if (const auto index = parse_index(id.substr(kDevicePrefix.size()))) {
      return UiTarget{target::PickDevice{*index}};
    }
  }
  return std::nullopt;
}

}  // namespace remote::app
