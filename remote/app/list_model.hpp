#pragma once
// The saved connections as the list shows them: filtered by the search text, favourites first,
// then by name in natural order (natural_order.hpp), ties in document order. Also the one-line address of a profile,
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

// The visible order of the last call, kept while nothing it was computed from has changed: the
// search text, the number of rows, and each row's favourite flag and name (and, while a search
// filters, its host, user, group and kind). Checking that costs one comparison per field and
// no allocation; computing the order sorts every name, which a frame of a long
// list cannot afford each time. The list may change anywhere (the form and the star update it
// before the document does), so the cache compares the rows themselves rather than trusting a
// revision number that every writer would have to remember to bump.
class VisibleOrderCache {
 public:
  const std::vector<std::size_t>& order(std::span<const doc::ConnectionProfile> connections,
                                        std::string_view search_text);

 private:
  // What the order read from one row; the filter fields only while a search filters.
  struct RowKey {
    bool favorite = false;
    doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
    std::string name;
    std::string host;
    std::string user;
    std::string group;
  };

  bool still_valid(std::span<const doc::ConnectionProfile> connections, std::string_view search_text) const;
  void remember(std::span<const doc::ConnectionProfile> connections, std::string_view search_text);

  bool computed_ = false;
  bool filtered_ = false;
  std::string search_text_;
  std::vector<RowKey> rows_;
  std::vector<std::size_t> order_;
};

// The id of the first visible row, if any.
std::optional<varn_base::Uuid> first_visible(std::span<const doc::ConnectionProfile> connections,
                                             std::string_view search_text);

// The selection kept when it still names a connection, else the first visible row.
std::optional<varn_base::Uuid> repaired_selection(std::span<const doc::ConnectionProfile> connections,
                                                  std::string_view search_text,
                                                  const std::optional<varn_base::Uuid>& selected);
// The same, reading the order through `cache`.
std::optional<varn_base::Uuid> repaired_selection(VisibleOrderCache& cache,
                                                  std::span<const doc::ConnectionProfile> connections,
                                                  std::string_view search_text,
                                                  const std::optional<varn_base::Uuid>& selected);

const doc::ConnectionProfile* find_connection(std::span<const doc::ConnectionProfile> connections,
                                              const varn_base::Uuid& id);

std::string display_address(const doc::ConnectionProfile& profile);

}  // namespace remote::app
