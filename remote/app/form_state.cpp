/*
 * Moves connection values between a stored profile, the editable texts of the form and the value
 * set handed on from it. Numbered text inputs reach their member through one table, which both
 * text_of overloads share, so reading and writing cannot disagree about a field.
 */
#include "remote/app/form_state.hpp"

#include <array>
#include <string>

namespace remote::app {

FormState FormState::for_new() { return FormState{}; }

FormState FormState::for_profile(const doc::ConnectionProfile& profile) {
  FormState form;
  form.name = profile.name;
  form.host = profile.host;
  // A stored port of 0 becomes an empty text instead of "0"; 5900 becomes "5900".
  form.port = profile.port == 0 ? std::string() : std::to_string(profile.port);
  form.user = profile.user;
  form.group = profile.group;
  form.kind = profile.kind;
  form.auth = profile.auth;
  form.connection = profile.id;
  return form;
}

namespace {

// The model text behind each text input, by field number; the search field is not the form's.
using TextMember = std::string FormState::*;
// Indexed by FieldNumber, so the order must match that enum: kPortField is 3 and picks port.
constexpr std::array<TextMember, kFieldCount> kFieldTexts{nullptr, &FormState::name, &FormState::host,
                                                          &FormState::port, &FormState::user, &FormState::group};

TextMember text_member(std::size_t field) { return field < kFieldCount ? kFieldTexts[field] : nullptr; }

}  // namespace

std::string* FormState::text_of(std::size_t field) {
  const TextMember member = text_member(field);
  return member != nullptr ? &(this->*member) : nullptr;
}

const std::string* FormState::text_of(std::size_t field) const {
  const TextMember member = text_member(field);
  return member != nullptr ? &(this->*member) : nullptr;
}

doc::FormValues FormState::values() const {
  return doc::FormValues{.name = name, .host = host, .port = port, .user = user, .group = group,
                         .auth = auth, .kind = kind};
}

}  // namespace remote::app
