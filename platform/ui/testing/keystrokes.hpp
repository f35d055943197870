#pragma once
// Key events exactly as the SDL window backend delivers them for a US keyboard layout: a press
// carrying the physical key's Linux code, the unshifted character and the text the key typed
// (none while Control or Super is held), then a release without text. A character that no key
// of the layout types arrives as text alone, as it does from an input method.
#include <string_view>
#include <vector>

#include "platform/ui/input/event.hpp"

namespace varn_ui::testing {

std::vector<input::Event> key_strokes(input::NamedKey key, input::Modifiers modifiers = {});
// `character` is one UTF-8 character. A shifted character ("A", "!") holds Shift.
std::vector<input::Event> key_strokes(std::string_view character, input::Modifiers modifiers = {});
// Every character of `text` in turn; "\n" is Enter and "\t" is Tab. Invalid UTF-8 gives none.
std::vector<input::Event> typing(std::string_view text);

}  // namespace varn_ui::testing
