#pragma once
// The saved connections as the list shows them: filtered by the search text, favourites first,
// then by lower-cased name, ties in document order. Also the one-line address of a profile,
// shown by the list, the session page and the confirmations.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/uuid.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

// Indexes into `connections`, in visible order.
std::vector<std::size_t> visible_order(std::span<const doc::ConnectionProfile> connections,
                                       std::string_view search_text);

// The id of the first visible row, if any.
std::optional<varn_base::Uuid> first_visible(std::span<const doc::ConnectionProfile> connections,
                                             std::string_view search_text);

// The selection kept when it still names a connection, else the first visible row.
std::optional<varn_base::Uuid> repaired_selection(std::span<const doc::ConnectionProfile> connections,
                                                  std::string_view search_text,
                                                  const std::optional<varn_base::Uuid>& selected);

const doc::ConnectionProfile* find_connection(std::span<const doc::ConnectionProfile> connections,
                                              const varn_base::Uuid& id);

std::string display_address(const doc::ConnectionProfile& profile);

}  // namespace remote::app
