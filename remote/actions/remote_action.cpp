/*
 * Copies a profile's fields by position into an upsert, leaving out the favourite flag, which
 * SetFavorite changes.
 */
#include "remote/actions/remote_action.hpp"

namespace remote::actions {

UpsertConnection UpsertConnection::from_profile(const doc::ConnectionProfile& profile) {
  return UpsertConnection{profile.id,   profile.name, profile.host, profile.port,
                          profile.user, profile.kind, profile.auth, profile.group};
}

}  // namespace remote::actions
