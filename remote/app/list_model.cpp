/*
 * Filters the saved connections by the search text and orders them for display, working in indexes
 * into the caller's list. The text is trimmed and lowered once, then looked for in each row's
 * lowered fields. visible_order sorts the matching rows, VisibleOrderCache repeats that only after
 * a relevant change, and first_visible finds the top row in a single pass. The sort rule stands
 * both in visible_order and in shown_before, so a change to one has to be made in the other or the
 * two will name different first rows.
 */
#include "remote/app/list_model.hpp"

#include <algorithm>
#include <numeric>

#include "platform/base/text.hpp"
#include "remote/app/natural_order.hpp"

namespace remote::app {
namespace {

// Only A to Z change; the bytes of other characters pass through as they are, so "É" and "é" stay
// different in a search.
std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lowered;
}

// `query` must arrive already lowered, because only the fields are lowered here: a query of "Web"
// would match nothing. It may sit anywhere in a field, but never spans two fields.
bool matches(const doc::ConnectionProfile& profile, std::string_view query) {
  const std::string_view fields[] = {profile.name, profile.host, profile.user, profile.group,
                                     doc::kind_short_label(profile.kind)};
  return std::ranges::any_of(fields, [&](std::string_view field) {
    return lower_ascii(field).find(query) != std::string::npos;
  });
}

// The length in bytes of the first `characters` characters; a lead byte starts a character, so
// a cut never splits one.
std::size_t prefix_bytes(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const bool continuation = (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    // The count goes up only on lead bytes, and the cut falls on the lead byte after the last
    // wanted character. For "aéb" and 2 characters, the bytes at 0 and 1 are counted, byte 2 is a
    // continuation, and byte 3 starts the third character, so the result is 3.
    if (!continuation && seen++ == characters) {
      return at;
    }
  }
  return text.size();
}

// The list's order: favourites first, then names in natural order.
bool shown_before(const doc::ConnectionProfile& a, const doc::ConnectionProfile& b) {
  if (a.favorite != b.favorite) {
    return a.favorite;
  }
  return natural_less(a.name, b.name);
}

}  // namespace

std::vector<std::size_t> visible_order(std::span<const doc::ConnectionProfile> connections,
                                       std::string_view search_text) {
  const std::string query = lower_ascii(varn_base::text::trim(search_text));
  std::vector<std::size_t> order;
  order.reserve(connections.size());
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (query.empty() || matches(connections[i], query)) {
      order.push_back(i);
    }
  }
  // Keys are stored by document index, not by position in `order`, so the sort can look them up
  // while it moves the indexes. Rows that do not match keep an empty key that is never read.
  // "Server 2" becomes "server 12" and "Server 10" becomes "server 210", so plain comparison puts
  // 2 first.
  std::vector<std::string> keys(connections.size());
  for (const std::size_t i : order) {
    keys[i] = natural_key(connections[i].name);
  }
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (connections[a].favorite != connections[b].favorite) {
      return connections[a].favorite;
    }
    return keys[a] < keys[b];
  });
  return order;
}

// The result refers to the cache's own vector, so its contents change at the next call that has to
// recompute; it must not be kept across such a call.
const std::vector<std::size_t>& VisibleOrderCache::order(std::span<const doc::ConnectionProfile> connections,
                                                         std::string_view search_text) {
  if (!still_valid(connections, search_text)) {
    order_ = visible_order(connections, search_text);
    remember(connections, search_text);
  }
  return order_;
}

bool VisibleOrderCache::still_valid(std::span<const doc::ConnectionProfile> connections,
                                    std::string_view search_text) const {
  // The text is compared as typed, not trimmed, so adding a trailing space recomputes the order
  // even though the result is the same.
  if (!computed_ || search_text != search_text_ || connections.size() != rows_.size()) {
    return false;
  }
  for (std::size_t i = 0; i < connections.size(); ++i) {
    const doc::ConnectionProfile& profile = connections[i];
    const RowKey& row = rows_[i];
    if (profile.favorite != row.favorite || profile.name != row.name) {
      return false;
    }
    // Without a search these fields cannot affect the order, so editing a host keeps the cached
    // result. `filtered_` belongs to the remembered text, which at this point is known to equal
    // the current one.
    if (filtered_ && (profile.kind != row.kind || profile.host != row.host || profile.user != row.user ||
                      profile.group != row.group)) {
      return false;
    }
  }
  return true;
}

void VisibleOrderCache::remember(std::span<const doc::ConnectionProfile> connections,
                                 std::string_view search_text) {
  computed_ = true;
  // A text of spaces only filters nothing, just as in visible_order, so the host, user and group
  // need not be copied.
  filtered_ = !varn_base::text::trim(search_text).empty();
  search_text_ = std::string(search_text);
  rows_.clear();
  rows_.reserve(connections.size());
  for (const doc::ConnectionProfile& profile : connections) {
    RowKey row;
    row.favorite = profile.favorite;
    row.kind = profile.kind;
    row.name = profile.name;
    if (filtered_) {
      row.host = profile.host;
      row.user = profile.user;
      row.group = profile.group;
    }
    rows_.push_back(std::move(row));
  }
}

std::optional<varn_base::Uuid> first_visible(std::span<const doc::ConnectionProfile> connections,
                                             std::string_view search_text) {
  // One pass for the smallest row that matches: a keystroke in the search must not sort the list.
  const std::string query = lower_ascii(varn_base::text::trim(search_text));
  const doc::ConnectionProfile* first = nullptr;
  for (const doc::ConnectionProfile& profile : connections) {
    // shown_before is strict, so of two rows that tie the earlier one stays, which is also what
    // the stable sort in visible_order puts first.
    if ((query.empty() || matches(profile, query)) && (first == nullptr || shown_before(profile, *first))) {
      first = &profile;
    }
  }
  return first == nullptr ? std::nullopt : std::optional(first->id);
}

std::optional<varn_base::Uuid> repaired_selection(std::span<const doc::ConnectionProfile> connections,
                                                  std::string_view search_text,
                                                  const std::optional<varn_base::Uuid>& selected) {
  // The lookup covers the whole list, not just the visible rows, so a selection that the search
  // hides is still kept.
  if (selected && find_connection(connections, *selected) != nullptr) {
    return selected;
  }
  return first_visible(connections, search_text);
}

std::optional<varn_base::Uuid> repaired_selection(VisibleOrderCache& cache,
                                                  std::span<const doc::ConnectionProfile> connections,
                                                  std::string_view search_text,
                                                  const std::optional<varn_base::Uuid>& selected) {
  if (selected && find_connection(connections, *selected) != nullptr) {
    return selected;
  }
  const auto& order = cache.order(connections, search_text);
  if (order.empty()) {
    return std::nullopt;
  }
  return connections[order.front()].id;
}

// The pointer leads into the caller's list and is good only until that list changes.
const doc::ConnectionProfile* find_connection(std::span<const doc::ConnectionProfile> connections,
                                              const varn_base::Uuid& id) {
  const auto found = std::ranges::find(connections, id, &doc::ConnectionProfile::id);
  return found == connections.end() ? nullptr : &*found;
}

std::string display_address(const doc::ConnectionProfile& profile) {
  if (profile.kind == doc::ConnectionKind::Varn) {
    // A host of up to 12 characters is shown whole; one of 13 is cut to its first 12 and gets an
    // ellipsis.
    const std::size_t cut = prefix_bytes(profile.host, 12);
    if (cut == profile.host.size()) {
      return "Varn device " + profile.host;
    }
    return "Varn device " + profile.host.substr(0, cut) + "…";
  }
  std::string address = profile.host;
  // Port 0 is left out of the address. An SSH profile with user "ann", host "box" and port 22
  // gives "ann@box:22", and with port 0 it gives "ann@box".
  if (profile.port != 0) {
    address += ":" + std::to_string(profile.port);
  }
  if (profile.kind == doc::ConnectionKind::Ssh && !profile.user.empty()) {
    address = profile.user + "@" + address;
  }
  return address;
}

}  // namespace remote::app
