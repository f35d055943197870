#pragma once
// Key presses to X11 keysyms: a small table of named keys; any other key sends the code point
// of the first character it typed, and a key that typed nothing sends nothing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace remote::rfb {

enum class NamedKey { enter, tab, space, backspace, delete_key, escape, left, up, right, down, other };

std::optional<std::uint32_t> keysym_for_named_key(NamedKey key);

// The keysym for one key press; `typed_text` is the text the press produced (may be empty).
std::optional<std::uint32_t> keysym_for_key_press(NamedKey key, std::string_view typed_text);

}  // namespace remote::rfb
