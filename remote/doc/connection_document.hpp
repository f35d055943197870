#pragma once
// The saved connections inside the shared document.
//
// Root key "connections" holds a map from connection id text (hyphenated lower-case UUID) to
// one map per profile. In it "name" is a text object, so that two devices renaming a
// connection at once merge character by character; "host", "user", "kind", "auth",
// "last_used", "presence" and "group" are strings, "port" a signed integer, "favorite" a
// boolean. Reading is forgiving: entries and fields of the wrong shape are skipped or read as
// defaults, never an error. Each write below is one change of the document.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::doc {

// Root "connections" may hold several concurrent maps (devices that each created it before
// their first exchange); the list is their union. An entry is read from, and written to, the
// first map (in the order every replica agrees on) that holds it; a new entry goes into the
// first map, which is created when root "connections" holds no map.
// The first connections map, created when root "connections" holds no map.
std::expected<varn_doc::ObjId, std::string> connections_map(varn_doc::Document& document);

// Every well-formed connection, in ascending id-text order: keys that are not a connection id in
// its lower-case text form are skipped. Never creates anything.
std::vector<ConnectionProfile> load_connections(const varn_doc::Document& document);

// Writes every stored field of the profile, creating its entry and name object when missing.
std::expected<void, std::string> upsert_connection(varn_doc::Document& document,
                                                   const ConnectionProfile& profile);

// Changes the name of a stored connection; a connection that is not stored stays absent.
std::expected<void, std::string> rename_connection(varn_doc::Document& document, const varn_base::Uuid& id,
                                                   std::string_view name);

// Sets the favourite flag of a stored connection; does nothing for one that is not stored.
std::expected<void, std::string> set_connection_favorite(varn_doc::Document& document,
                                                         const varn_base::Uuid& id, bool favorite);

// Removes the connection's entry, if there is one.
std::expected<void, std::string> delete_connection(varn_doc::Document& document, const varn_base::Uuid& id);

}  // namespace remote::doc
