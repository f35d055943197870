/*
 * Finds character and word boundaries by looking at byte patterns, and cleans text for a single
 * line by decoding it. The boundary and word functions align the index they are given first, so
 * one that points inside a character or past the end is accepted.
 */
#include "platform/ui/widget/utf8.hpp"

#include "platform/base/utf8.hpp"

namespace varn_ui::widget::utf8 {
namespace {

// Continuation bytes have the form 10xxxxxx: in 0xC3 0xA9 the second byte matches and the first
// does not.
bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_word_byte(unsigned char byte) {
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z') || byte == '_';
}

}  // namespace

// The end of the text is itself a valid boundary, so larger indexes are clamped to it.
std::size_t align_to_boundary(std::string_view text, std::size_t index) {
  if (index >= text.size()) {
    return text.size();
  }
  while (index > 0 && is_continuation(static_cast<unsigned char>(text[index]))) {
    --index;
  }
  return index;
}

std::size_t next_boundary(std::string_view text, std::size_t index) {
  index = align_to_boundary(text, index);
  if (index >= text.size()) {
    return text.size();
  }
  ++index;
  while (index < text.size() && is_continuation(static_cast<unsigned char>(text[index]))) {
    ++index;
  }
  return index;
}

std::size_t previous_boundary(std::string_view text, std::size_t index) {
  index = align_to_boundary(text, index);
  if (index == 0) {
    return 0;
  }
  // One byte back may land inside a character, so it is aligned again: in a two-byte character at
  // offsets 1 and 2, index 3 goes to 2 and then to 1.
  return align_to_boundary(text, index - 1);
}

// In "ab, cd" a start at 2 skips the comma and space, then runs through "cd" to 6.
std::size_t next_word_end(std::string_view text, std::size_t index) {
  index = align_to_boundary(text, index);
  while (index < text.size() && !is_word_byte(static_cast<unsigned char>(text[index]))) {
    index = next_boundary(text, index);
  }
  while (index < text.size() && is_word_byte(static_cast<unsigned char>(text[index]))) {
    index = next_boundary(text, index);
  }
  return index;
}

std::size_t previous_word_start(std::string_view text, std::size_t index) {
  index = align_to_boundary(text, index);
  // Needs a position above 0; both loops test that before calling it.
  auto byte_before = [&](std::size_t at) {
    return static_cast<unsigned char>(text[previous_boundary(text, at)]);
  };
  while (index > 0 && !is_word_byte(byte_before(index))) {
    index = previous_boundary(text, index);
  }
  while (index > 0 && is_word_byte(byte_before(index))) {
    index = previous_boundary(text, index);
  }
  return index;
}

// An index at the end is moved to the last character, so a click past the text picks its last run.
// In "ab  cd" index 2 gives the spaces, [2, 4).
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t index) {
  if (text.empty()) {
    return {0, 0};
  }
  index = align_to_boundary(text, std::min(index, text.size() - 1));
  const bool word = is_word_byte(static_cast<unsigned char>(text[index]));
  std::size_t start = index;
  while (start > 0) {
    const std::size_t before = previous_boundary(text, start);
    if (is_word_byte(static_cast<unsigned char>(text[before])) != word) {
      break;
    }
    start = before;
  }
  std::size_t end = index;
  while (end < text.size() && is_word_byte(static_cast<unsigned char>(text[end])) == word) {
    end = next_boundary(text, end);
  }
  return {start, end};
}

namespace {

// Both functions below use this one classification, which keeps their answers in agreement.
enum class OnOneLine { Kept, Space, Dropped };

// What one line does with a decoded character: control characters (a carriage return too) have
// no place in it, line breaks and tabs become spaces.
OnOneLine on_one_line(char32_t character) {
  if (character == '\n' || character == '\t') {
    return OnOneLine::Space;
  }
  return character < 0x20 || character == 0x7F ? OnOneLine::Dropped : OnOneLine::Kept;
}

}  // namespace

std::string single_line_text(std::string_view input) {
  std::string out;
  // The result cannot outgrow the input: a character is copied as it is, replaced by one byte or
  // left out.
  out.reserve(input.size());
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t start = at;
    const auto character = varn_base::utf8::decode_next(input, at);
    if (!character) {
      ++at;  // invalid bytes are dropped
      continue;
    }
    switch (on_one_line(*character)) {
      // decode_next has moved at past the character, so start to at covers exactly its bytes. As
      // an example, "a\r\nb" becomes "a b", since the carriage return is dropped.
      case OnOneLine::Kept:
        out.append(input.substr(start, at - start));
        break;
      case OnOneLine::Space:
        out.push_back(' ');
        break;
      case OnOneLine::Dropped:
        break;
    }
  }
  return out;
}

// Stops at the first loss; an invalid byte counts as one.
bool loses_characters_on_one_line(std::string_view input) {
  std::size_t at = 0;
  while (at < input.size()) {
    const auto character = varn_base::utf8::decode_next(input, at);
    if (!character || on_one_line(*character) == OnOneLine::Dropped) {
      return true;
    }
  }
  return false;
}

}  // namespace varn_ui::widget::utf8
