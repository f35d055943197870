#include "remote/app/form_state.hpp"

#include <string>

namespace remote::app {

FormState FormState::for_new() { return FormState{}; }

FormState FormState::for_profile(const doc::ConnectionProfile& profile) {
  FormState form;
  form.name = profile.name;
  form.host = profile.host;
  form.port = profile.port == 0 ? std::string() : std::to_string(profile.port);
  form.user = profile.user;
  form.group = profile.group;
  form.kind = profile.kind;
  form.auth = profile.auth;
  form.connection = profile.id;
  return form;
}

std::string* FormState::text_of(std::size_t field) {
  switch (field) {
    case kNameField:
      return &name;
    case kHostField:
      return &host;
    case kPortField:
      return &port;
    case kUserField:
      return &user;
    case kGroupField:
      return &group;
    default:
      return nullptr;
  }
}

doc::FormValues FormState::values() const {
  return doc::FormValues{.name = name, .host = host, .port = port, .user = user, .group = group,
                         .auth = auth, .kind = kind};
}

}  // namespace remote::app
