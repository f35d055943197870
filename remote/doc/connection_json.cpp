/*
 * Builds a JSON object whose keys keep the order written here, as ordered_json preserves insertion
 * order. Kind, auth and presence appear as document texts, so Rdp prints as "RDP".
 */
#include "remote/doc/connection_json.hpp"

namespace remote::doc {

nlohmann::ordered_json profile_json(const ConnectionProfile& profile) {
  return nlohmann::ordered_json{
      {"id", profile.id.to_string()},
      {"name", profile.name},
      {"host", profile.host},
      {"port", profile.port},
      {"user", profile.user},
      {"kind", kind_text(profile.kind)},
      {"auth", auth_text(profile.auth)},
      {"group", profile.group},
      {"favorite", profile.favorite},
      {"last_used", profile.last_used},
      {"presence", presence_text(profile.presence)},
  };
}

}  // namespace remote::doc
