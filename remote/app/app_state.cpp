/*
 * Looks up sessions by key and connections by id, and derives from them what the active session is
 * and whether it awaits an answer. Lookups are linear and return null when nothing matches.
 */
#include "remote/app/app_state.hpp"

#include <algorithm>
#include <utility>

namespace remote::app {

const SessionEntry* Sessions::find(SessionKey key) const {
  // The pointer refers into the entries vector, so adding or removing entries can invalidate it.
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
  // Empty both when no session is active and when the active one has no status yet.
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

const SessionEntry* AppState::asking() const {
  const auto* shown = std::get_if<page::Session>(&page);
  const SessionEntry* entry = sessions.active_entry();
  // The session page must show the same connection as the active session; otherwise a prompt could
  // appear on another connection's page.
  if (shown == nullptr || entry == nullptr || entry->connection != shown->connection || !entry->prompt) {
    return nullptr;
  }
  return entry;
}

SessionEntry* AppState::asking() {
  // Reuses the const version so the conditions exist once; the cast only restores the write access
  // this object already has.
  return const_cast<SessionEntry*>(std::as_const(*this).asking());
}

}  // namespace remote::app
