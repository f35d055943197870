#include "remote/app/app_state.hpp"

#include <algorithm>

namespace remote::app {

const SessionEntry* Sessions::find(SessionKey key) const {
  const auto found = std::ranges::find(entries, key, &SessionEntry::key);
  return found == entries.end() ? nullptr : &*found;
}

SessionEntry* Sessions::find(SessionKey key) {
  const auto found = std::ranges::find(entries, key, &SessionEntry::key);
  return found == entries.end() ? nullptr : &*found;
}

std::optional<varn_base::Uuid> Sessions::active_connection() const {
  const SessionEntry* entry = active_entry();
  return entry == nullptr ? std::nullopt : std::optional(entry->connection);
}

std::optional<session::SessionStatus> Sessions::active_status() const {
  const SessionEntry* entry = active_entry();
  return entry == nullptr ? std::nullopt : entry->status;
}

const doc::ConnectionProfile* AppState::find(const varn_base::Uuid& id) const {
  const auto found = std::ranges::find(connections, id, &doc::ConnectionProfile::id);
  return found == connections.end() ? nullptr : &*found;
}

doc::ConnectionProfile* AppState::find(const varn_base::Uuid& id) {
  const auto found = std::ranges::find(connections, id, &doc::ConnectionProfile::id);
  return found == connections.end() ? nullptr : &*found;
}

}  // namespace remote::app
