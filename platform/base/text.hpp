#pragma once
// Small text helpers over UTF-8 that several modules need to agree on.
#include <string_view>

namespace varn_base::text {

// Removes leading and trailing Unicode white space (ASCII space, tab, line breaks, NEL,
// no-break spaces, the U+2000 range, line and paragraph separators, ideographic space).
std::string_view trim(std::string_view text);

}  // namespace varn_base::text
