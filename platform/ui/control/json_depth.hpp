#pragma once
// How deeply a JSON text nests, found by scanning its bytes before any value is built: copying,
// printing or comparing a value recurses once per level, so a 300 KB line of brackets would
// otherwise take the stack of whoever touches it. Shared by the control server and remote-ctl.
#include <cstddef>
#include <string_view>

namespace varn_ui::control {

// Deepest nesting of arrays and objects either side accepts.
inline constexpr std::size_t max_json_nesting = 64;

// True when no array or object in `text` lies deeper than `limit` levels. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that afterwards).
bool json_nesting_within(std::string_view text, std::size_t limit = max_json_nesting);

}  // namespace varn_ui::control
