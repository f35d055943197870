#include "remote/doc/connection_document.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/ui/doc/splice_text_diffed.hpp"

namespace remote::doc {

using varn_doc::Document;
using varn_doc::ObjectRef;
using varn_doc::ObjId;
using varn_doc::ObjType;
using varn_doc::Scalar;
using varn_doc::ScalarView;

namespace {

constexpr std::string_view connections_key = "connections";

std::optional<ObjId> object_at(const Document& document, const ObjId& map, std::string_view key,
                               ObjType type) {
  const auto view = document.map_view(map);
  const auto object = view ? view->object(key) : std::nullopt;
  if (!object || object->type != type) {
    return std::nullopt;
  }
  return object->id;
}

using MapView = Document::MapView;

std::int64_t toward_zero_saturated(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (value <= -limit) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);
}

// Any numeric scalar, reduced to its low 16 bits; anything else is 0.
std::uint16_t port_from(const std::optional<ScalarView>& scalar) {
  if (!scalar) {
    return 0;
  }
  const auto low_bits = [](auto number) {
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(number));
  };
  return std::visit(
      [&](const auto& v) -> std::uint16_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>) {
          return low_bits(v);
        } else if constexpr (std::is_same_v<T, varn_doc::Counter>) {
          return low_bits(v.value);
        } else if constexpr (std::is_same_v<T, varn_doc::Timestamp>) {
          return low_bits(v.millis);
        } else if constexpr (std::is_same_v<T, double>) {
          return low_bits(toward_zero_saturated(v));
        } else {
          return 0;
        }
      },
      *scalar);
}

// The values of one entry's fields, gathered in one pass over its map: a lookup per field
// would search the key table once per field, eleven times per profile at every load.
struct EntryFields {
  std::optional<ObjectRef> name;
  std::optional<ScalarView> host, port, user, kind, auth, group, favorite, last_used, presence;

  static EntryFields of(const MapView& entry) {
    static constexpr std::pair<std::string_view, std::optional<ScalarView> EntryFields::*> scalars[] = {
        {"host", &EntryFields::host},         {"port", &EntryFields::port},
        {"user", &EntryFields::user},         {"kind", &EntryFields::kind},
        {"auth", &EntryFields::auth},         {"group", &EntryFields::group},
        {"favorite", &EntryFields::favorite}, {"last_used", &EntryFields::last_used},
        {"presence", &EntryFields::presence},
    };
    EntryFields fields;
    entry.for_each([&](std::string_view key, const Document::ValueView& value) {
      if (key == "name") {
        fields.name = value.object;
        return;
      }
      for (const auto& [field, member] : scalars) {
        if (key == field) {
          fields.*member = value.scalar;
          return;
        }
      }
    });
    return fields;
  }
};

std::optional<std::string_view> text_of(const std::optional<ScalarView>& scalar) {
  const auto* text = scalar ? std::get_if<std::string_view>(&*scalar) : nullptr;
  return text ? std::optional(*text) : std::nullopt;
}

std::optional<ConnectionProfile> read_connection(const Document& document, std::string_view key,
                                                 const Document::ValueView& value) {
  // Only the one text form of an id: an entry under another spelling (upper case) could never
  // be renamed or deleted, as writes go to the canonical key.
  const auto id = varn_base::Uuid::parse(key);
  const bool lower_case = std::ranges::none_of(key, [](char c) { return c >= 'A' && c <= 'F'; });
  if (!id || !lower_case || !value.object || value.object->type != ObjType::Map) {
    return std::nullopt;
  }
  const auto entry = document.map_view(value.object->id);
  if (!entry) {
    return std::nullopt;
  }
  const EntryFields fields = EntryFields::of(*entry);
  ConnectionProfile profile;
  profile.id = *id;
  if (fields.name && fields.name->type == ObjType::Text) {
    profile.name = document.text(fields.name->id).value_or("");
  }
  profile.host = text_of(fields.host).value_or("");
  profile.user = text_of(fields.user).value_or("");
  profile.group = text_of(fields.group).value_or("");
  profile.last_used = text_of(fields.last_used).value_or("");
  const auto kind = text_of(fields.kind);
  profile.kind = kind ? kind_from_text(*kind) : ConnectionKind::Ssh;
  const auto auth = text_of(fields.auth);
  profile.auth = auth ? auth_from_text(*auth) : AuthMethod::Password;
  const auto presence = text_of(fields.presence);
  profile.presence = presence ? presence_from_text(*presence) : Presence::Unknown;
  profile.port = port_from(fields.port);
  profile.favorite =
      fields.favorite && std::holds_alternative<bool>(*fields.favorite) && std::get<bool>(*fields.favorite);
  return profile;
}

std::expected<ObjId, std::string> name_object(Document& document, const ObjId& entry) {
  if (const auto name = object_at(document, entry, "name", ObjType::Text)) {
    return *name;
  }
  const auto created = document.put_object(entry, "name", ObjType::Text);
  if (!created) {
    return std::unexpected(std::string("put_object name never fails"));
  }
  return *created;
}

// Every map that root "connections" holds, the one `get` reads first. Two devices that each
// created the map before their first exchange leave two concurrent maps; the list is their
// union, so that neither device's connections vanish from view.
std::vector<ObjId> connection_maps(const Document& document) {
  std::vector<ObjId> maps;
  for (const auto& value : document.get_all(ObjId::root(), connections_key)) {
    if (const auto* object = std::get_if<ObjectRef>(&value); object && object->type == ObjType::Map) {
      maps.push_back(object->id);
    }
  }
  return maps;
}

// Where a connection lives: its entry in the first map that holds one. Writes go there, so an
// entry in either of two concurrent maps stays editable.
std::optional<ObjId> entry_of(const Document& document, const std::vector<ObjId>& maps,
                              std::string_view key) {
  for (const ObjId& map : maps) {
    if (const auto entry = object_at(document, map, key, ObjType::Map)) {
      return entry;
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<ObjId, std::string> connections_map(Document& document) {
  if (const auto maps = connection_maps(document); !maps.empty()) {
    return maps.front();
  }
  const auto created = document.put_object(ObjId::root(), connections_key, ObjType::Map);
  if (!created) {
    return std::unexpected(std::string("put_object connections on root never fails"));
  }
  return *created;
}

std::vector<ConnectionProfile> load_connections(const Document& document) {
  std::vector<ConnectionProfile> profiles;
  const auto maps = connection_maps(document);
  std::unordered_set<std::string_view> seen;
  for (const ObjId& map : maps) {
    const auto view = document.map_view(map);
    if (!view) {
      continue;
    }
    profiles.reserve(profiles.size() + view->size());
    view->for_each([&](std::string_view key, const Document::ValueView& value) {
      // An id in more than one map reads from the first, as writes go there.
      if (maps.size() > 1 && (!value.object || !seen.insert(key).second)) {
        return;
      }
      if (auto profile = read_connection(document, key, value)) {
        profiles.push_back(std::move(*profile));
      }
    });
  }
  if (maps.size() > 1) {
    std::ranges::sort(profiles, {}, [](const ConnectionProfile& profile) { return profile.id.to_string(); });
  }
  return profiles;
}

std::expected<void, std::string> upsert_connection(Document& document, const ConnectionProfile& profile) {
  varn_doc::Transaction transaction(document);
  const std::string key = profile.id.to_string();
  std::optional<ObjId> entry = entry_of(document, connection_maps(document), key);
  if (!entry) {
    const auto connections = connections_map(document);
    if (!connections) {
      return std::unexpected(connections.error());
    }
    const auto created = document.put_object(*connections, key, ObjType::Map);
    if (!created) {
      return std::unexpected(std::string("put_object connection map never fails"));
    }
    entry = *created;
  }
  const auto name = name_object(document, *entry);
  if (!name) {
    return std::unexpected(name.error());
  }
  if (auto spliced = varn_ui::doc::splice_text_diffed(document, *name, profile.name); !spliced) {
    return spliced;
  }
  const std::pair<std::string_view, Scalar> fields[] = {
      {"host", profile.host},
      {"port", std::int64_t{profile.port}},
      {"user", profile.user},
      {"kind", std::string(kind_text(profile.kind))},
      {"auth", std::string(auth_text(profile.auth))},
      {"last_used", profile.last_used},
      {"presence", std::string(presence_text(profile.presence))},
      {"group", profile.group},
      {"favorite", profile.favorite},
  };
  for (const auto& [field, value] : fields) {
    // A field that already reads this value is left alone, so that an edit of other fields
    // never competes with a concurrent change of this one on another device.
    if (document.get(*entry, field) == varn_doc::Value{value}) {
      continue;
    }
    if (auto put = document.put(*entry, field, value); !put) {
      return put;
    }
  }
  return transaction.commit();
}

std::expected<void, std::string> rename_connection(Document& document, const varn_base::Uuid& id,
                                                   std::string_view name) {
  const auto entry = entry_of(document, connection_maps(document), id.to_string());
  if (!entry) {
    return {};
  }
  varn_doc::Transaction transaction(document);
  const auto name_text = name_object(document, *entry);
  if (!name_text) {
    return std::unexpected(name_text.error());
  }
  if (auto spliced = varn_ui::doc::splice_text_diffed(document, *name_text, name); !spliced) {
    return spliced;
  }
  return transaction.commit();
}

std::expected<void, std::string> set_connection_favorite(Document& document, const varn_base::Uuid& id,
                                                         bool favorite) {
  const auto entry = entry_of(document, connection_maps(document), id.to_string());
  if (!entry) {
    return {};
  }
  return document.put(*entry, "favorite", favorite);
}

std::expected<void, std::string> delete_connection(Document& document, const varn_base::Uuid& id) {
  // From every map that holds it, or it would reappear from the other.
  varn_doc::Transaction transaction(document);
  const std::string key = id.to_string();
  for (const ObjId& map : connection_maps(document)) {
    if (document.get(map, key)) {
      if (auto deleted = document.delete_key(map, key); !deleted) {
        return deleted;
      }
    }
  }
  return transaction.commit();
}

}  // namespace remote::doc
