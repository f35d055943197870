#include "platform/ui/widget/utf8.hpp"

namespace varn_ui::widget::utf8 {
namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool is_word_byte(unsigned char byte) {
  return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z') || byte == '_';
}

// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t valid_sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t minimum = 0;
  std::uint32_t value = 0;
  if (lead < 0x80) {
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) {
      return 0;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  return length;
}

}  // namespace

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
  return align_to_boundary(text, index - 1);
}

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

std::string single_line_text(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t length = valid_sequence_length(input, at);
    if (length == 0) {
      ++at;
      continue;
    }
    const auto byte = static_cast<unsigned char>(input[at]);
    if (length == 1 && (byte == '\n' || byte == '\t')) {
      out.push_back(' ');
    } else if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
      // control characters (including a carriage return) have no place in one line
    } else {
      out.append(input.substr(at, length));
    }
    at += length;
  }
  return out;
}

}  // namespace varn_ui::widget::utf8
