#pragma once
// Character and word boundaries in UTF-8 text, so editing never splits a character.
#include <cstddef>
#include <string>
#include <string_view>

namespace varn_ui::widget::utf8 {

// The boundary after / before the character at or before `index` (clamped to the text).
std::size_t next_boundary(std::string_view text, std::size_t index);
std::size_t previous_boundary(std::string_view text, std::size_t index);
// Moves `index` back to the start of the character it points into.
std::size_t align_to_boundary(std::string_view text, std::size_t index);

// Word motion as in most editors: skip spaces, then the word (letters, digits, underscore and
// any non-ASCII character count as word characters).
std::size_t next_word_end(std::string_view text, std::size_t index);
std::size_t previous_word_start(std::string_view text, std::size_t index);
// The word (or run of separators) around `index`, as [start, end).
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t index);

// Keeps valid UTF-8 characters that belong on one line: invalid bytes and control characters
// are dropped, line breaks and tabs become spaces.
std::string single_line_text(std::string_view input);
// True when single_line_text would drop something of `input` (turning a line break or a tab
// into a space drops nothing).
bool loses_characters_on_one_line(std::string_view input);

}  // namespace varn_ui::widget::utf8
