#pragma once
// The geometry of one frame of the list page, computed once and then painted, pushed as hit
// regions and kept for the accessibility tree, so the three can never disagree.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "remote/app/pages/list/row_metrics.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::app::pages::list {

using varn_ui::scene::Point;
using varn_ui::scene::Rect;

struct HeaderLayout {
  std::string title;
  Point title_at;
  std::string subtitle;
  Point subtitle_at;
  std::string new_label;
  Rect new_button;
  Rect search;
  Rect viewport;
};

struct RowLayout {
  std::size_t connection = 0;  // index into the connection list
  doc::Readiness readiness = doc::Readiness::Ready;
  Rect card;
  std::string name;  // as painted: cut with "…" where the row is too narrow
  Point name_at;
  Point star_centre;
  Rect star;
  Rect pill;
  std::string address;
  Point address_at;
  std::string group;  // "· " and the group, as painted
  std::optional<Point> group_at;
  Rect action;  // the Connect button, or the status pill in its place
  Rect edit;
  std::optional<Point> last_used_at;
};

// Both empty states share the viewport; only the one for "nothing saved" has a button.
struct EmptyLayout {
  bool nothing_saved = false;
  Point message_at;  // centre top of the search message, or of the title
  Point circle_centre;
  Point description_at;
  double description_wrap = 0.0;
  Rect new_button;
};

struct ListLayout {
  HeaderLayout header;
  std::vector<std::size_t> order;  // visible rows, in display order
  bool stacked = false;
  double pitch = 0.0;
  double scroll = 0.0;
  double scroll_max = 0.0;
  std::vector<RowLayout> rows;  // only the rows that intersect the viewport
  std::optional<EmptyLayout> empty;
};

struct ListInputs {
  std::span<const doc::ConnectionProfile> connections;
  std::span<const std::size_t> order;  // the visible order of `connections`
  Rect area;
  double scale = 1.0;
  double scroll = 0.0;  // clamped here
};

ListLayout lay_out_list(const ListInputs& inputs, const RowMetrics& metrics,
                        const varn_ui::text_render::TextRenderer& text);

// The header's counts line.
std::string counts_text(std::span<const doc::ConnectionProfile> connections);

// Sizes the layout and the painter share.
namespace size {
inline constexpr double title = 22.0;
inline constexpr double subtitle = 13.0;
inline constexpr double button_label = 13.0;
inline constexpr double name = 16.0;
inline constexpr double pill = 11.0;
inline constexpr double address = 13.0;
inline constexpr double group = 12.0;
inline constexpr double last_used = 12.0;
inline constexpr double status_pill = 11.5;
inline constexpr double no_match = 14.0;
inline constexpr double empty_title = 19.0;
inline constexpr double empty_description = 13.5;
}  // namespace size

inline constexpr char kEmptyDescription[] = "Add one to reach it over SSH, VNC, or the Varn relay.";
inline constexpr char kNoMatch[] = "No machines match your search.";
inline constexpr char kSearchLabel[] = "Search saved connections";

// The star's accessible name: what pressing it does.
inline const char* favourite_label(const doc::ConnectionProfile& profile) {
  return profile.favorite ? "Remove from favourites" : "Add to favourites";
}
inline constexpr char kNothingSaved[] = "No machines yet";

}  // namespace remote::app::pages::list
