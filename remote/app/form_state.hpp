#pragma once
// The values being edited in the connection form. A new form: empty name, host, user and
// group, port "22", SSH, password.
#include <array>
#include <optional>
#include <string>

#include "platform/base/uuid.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/doc/profile_form.hpp"

namespace remote::app {

// Text input numbers; the search field is 0.
enum FieldNumber : std::size_t { kSearchField = 0, kNameField, kHostField, kPortField, kUserField, kGroupField };
inline constexpr std::size_t kFieldCount = 6;

struct FormState {
  std::string name;
  std::string host;
  std::string port = "22";
  std::string user;
  std::string group;
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
  doc::AuthMethod auth = doc::AuthMethod::Password;
  std::optional<varn_base::Uuid> connection;  // the edited profile; none for a new one
  bool submitted = false;
  bool name_touched = false;
  bool host_touched = false;
  bool port_touched = false;

  static FormState for_new();
  static FormState for_profile(const doc::ConnectionProfile& profile);

  // The model copy behind text input `field` (1 to 5); nothing for the search field.
  std::string* text_of(std::size_t field);
  const std::string* text_of(std::size_t field) const;
  doc::FormValues values() const;
};

}  // namespace remote::app
