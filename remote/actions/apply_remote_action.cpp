/*
 * Applies one action to the connection document by handing it to the matching document function
 * and returning that function's result. Three actions pass their fields straight on; an upsert is
 * first widened into a full profile, which needs a read of the document before the write.
 */
#include "remote/actions/apply_remote_action.hpp"

#include <algorithm>

#include "platform/base/overloaded.hpp"

#include "remote/doc/connection_document.hpp"

namespace remote::actions {
namespace {

using varn_base::Overloaded;

// An upsert never changes what only SetFavorite, the session and time may change.
doc::ConnectionProfile profile_for_upsert(varn_doc::Document& document, const UpsertConnection& upsert) {
  // The last three values stand only for a connection the document doesn't hold yet.
  doc::ConnectionProfile profile{.id = upsert.id,
                                 .name = upsert.name,
                                 .host = upsert.host,
                                 .port = upsert.port,
                                 .user = upsert.user,
                                 .kind = upsert.kind,
                                 .auth = upsert.auth,
                                 .group = upsert.group,
                                 .favorite = false,
                                 .last_used = "Never",
                                 .presence = doc::Presence::Unknown};
  const auto stored = doc::load_connections(document);
  const auto found = std::ranges::find(stored, upsert.id, &doc::ConnectionProfile::id);
  // For a known id the stored values replace those defaults: editing the host of a favorite keeps
  // favorite true, where the default would clear it.
  if (found != stored.end()) {
    profile.favorite = found->favorite;
    profile.presence = found->presence;
    profile.last_used = found->last_used;
  }
  return profile;
}

}  // namespace

std::expected<void, std::string> apply_remote_action(varn_doc::Document& document,
                                                     const RemoteAction& action) {
  // An action type without a lambda here fails to compile.
  return std::visit(
      Overloaded{
          [&](const UpsertConnection& a) {
            return doc::upsert_connection(document, profile_for_upsert(document, a));
          },
          [&](const RenameConnection& a) { return doc::rename_connection(document, a.id, a.name); },
          [&](const SetFavorite& a) { return doc::set_connection_favorite(document, a.id, a.favorite); },
          [&](const DeleteConnection& a) { return doc::delete_connection(document, a.id); },
      },
      action);
}

}  // namespace remote::actions
