/*
 * Scans the text once, byte by byte, counting open brackets and skipping string contents, and
 * stops at the first bracket that goes too deep.
 */
#include "platform/ui/control/json_depth.hpp"

namespace varn_ui::control {

bool json_nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // With a limit of 2, "[[]]" passes and "[[[" fails at its third byte.
        if (++depth > limit) {
          return false;
        }
        break;
      case ']':
      case '}':
        // An unmatched closer leaves the count at 0; subtracting would wrap the unsigned value.
        depth -= depth > 0 ? 1 : 0;
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace varn_ui::control
