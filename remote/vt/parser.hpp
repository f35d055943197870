#pragma once
// The VT escape-sequence parser: UTF-8 decoding in front of the DEC/ANSI state machine of
// parser_states.hpp. It only recognises; a handler decides what each piece means.
//
// The parser keeps its whole state between feeds (the state machine, a half-read UTF-8
// character, the sequence collected so far, the OSC text), so input may be split anywhere.
// Runs of printable ASCII are handed over whole through print_ascii, and runs of text with
// other characters in it through print_characters, or, to a handler that reads text itself,
// print_text; each must mean exactly what calling print for each character would. The common
// cases of ground state skip the table (feed_ground); the table remains the definition they
// follow.
#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "remote/vt/control_sequence.hpp"
#include "remote/vt/osc_string.hpp"
#include "remote/vt/parser_states.hpp"
#include "remote/vt/utf8_decoder.hpp"
#include "remote/vt/whole_character.hpp"

namespace remote::vt {

// A handler that prints text straight from the input: print_text prints as many of the
// characters at the start of `text` as it likes, each a printable ASCII byte or a whole
// character as decode_whole_character reads it, and returns the bytes they took. The parser
// passes any character it stopped before to print, and goes on.
template <class Handler>
concept TextPrintingHandler = requires(Handler& handler, std::string_view text) {
  { handler.print_text(text) } -> std::same_as<std::size_t>;
};

template <class Handler>
concept ParserHandler = requires(Handler& handler, char32_t character, std::uint8_t control,
                                 std::string_view text, bool flag, const ControlSequence& sequence) {
  handler.print(character);
  handler.print_ascii(text);  // every byte of text is 0x20-0x7E
  handler.execute(control);   // a C0 control, or a C1 control (0x80-0x9F) that arrived as UTF-8
  handler.csi_dispatch(sequence);
  handler.esc_dispatch(sequence);
  handler.osc_dispatch(text, flag);  // flag: the text was cut at OscString::capacity bytes
  handler.dcs_hook(sequence);
  handler.dcs_put(character);
  handler.dcs_unhook();
} && (TextPrintingHandler<Handler> || requires(Handler& handler, std::u32string_view characters) {
  handler.print_characters(characters);
});

class Parser {
 public:
  ParserState state() const { return state_; }

  template <ParserHandler Handler>
  void feed(std::string_view bytes, Handler& handler);

 private:
  static constexpr bool is_printable_ascii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }
  static const unsigned char* end_of_printable_ascii(const unsigned char* next, const unsigned char* end);

  template <ParserHandler Handler>
  const unsigned char* feed_ground(const unsigned char* next, const unsigned char* end, Handler& handler);
  template <ParserHandler Handler>
  const unsigned char* feed_text(const unsigned char* next, const unsigned char* end, Handler& handler);
  template <ParserHandler Handler>
  const unsigned char* feed_whole_control_sequence(const unsigned char* escape, const unsigned char* end,
                                                   Handler& handler);
  template <ParserHandler Handler>
  void consume(char32_t character, Handler& handler);
  template <ParserHandler Handler>
  void perform(ParserAction action, char32_t character, Handler& handler);
  void collect_parameter_byte(char32_t character);

  ParserState state_ = ParserState::ground;
  Utf8Decoder utf8_;
  ControlSequence sequence_;
  OscString osc_;
};

template <ParserHandler Handler>
void Parser::feed(std::string_view bytes, Handler& handler) {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = next + bytes.size();
  while (next != end) {
    if (state_ == ParserState::ground && utf8_.is_idle()) {
      next = feed_ground(next, end, handler);
      if (next == end) {
        break;
      }
    }
    const unsigned char byte = *next;
    if (byte < 0x80 && utf8_.is_idle()) {
      consume(byte, handler);
      ++next;
      continue;
    }
    const Utf8Decoder::Step step = utf8_.decode(byte);
    switch (step.outcome) {
      case Utf8Decoder::Outcome::needs_more:
        ++next;
        break;
      case Utf8Decoder::Outcome::decoded:
      case Utf8Decoder::Outcome::malformed:
        consume(step.character, handler);
        ++next;
        break;
      case Utf8Decoder::Outcome::malformed_then_retry:
        // The byte that broke the character is decoded again from a clean start.
        consume(step.character, handler);
        break;
    }
  }
}

// The common cases of ground state, taken without the state machine: runs of printable ASCII,
// C0 controls, whole well-formed UTF-8 characters and whole plain control sequences. Each
// does exactly what the state machine would. Stops at the first byte that needs the machine
// (or a byte-by-byte decode) and returns where it stopped.
template <ParserHandler Handler>
const unsigned char* Parser::feed_ground(const unsigned char* next, const unsigned char* end,
                                         Handler& handler) {
  while (next != end) {
    const unsigned char byte = *next;
    if (is_printable_ascii(byte)) {
      const unsigned char* run_end = end_of_printable_ascii(next + 1, end);
      handler.print_ascii(std::string_view(reinterpret_cast<const char*>(next), run_end - next));
      next = run_end;
    } else if (byte == 0x1B) {
      const unsigned char* after = feed_whole_control_sequence(next, end, handler);
      if (after == nullptr) {
        return next;
      }
      next = after;
    } else if (byte < 0x20) {
      // In ground state every C0 control but ESC executes; CAN and SUB also "return" to
      // ground, where the machine already is.
      handler.execute(byte);
      ++next;
    } else if (byte >= 0x80) {
      const unsigned char* after = feed_text(next, end, handler);
      if (after == next) {
        return next;
      }
      next = after;
    } else {
      return next;  // DEL
    }
  }
  return next;
}

// Text that is not all ASCII (prose in most languages, box drawing, CJK): whole characters and
// the ASCII runs between them. A handler that reads text itself gets it straight from the
// input; any other gets it decoded into batches, so that it can write them without a call per
// character, and a long ASCII run ends a batch, as print_ascii is quicker for it. Returns where
// the text stopped: at `next` itself when it is not a whole character.
template <ParserHandler Handler>
const unsigned char* Parser::feed_text(const unsigned char* next, const unsigned char* end,
                                       Handler& handler) {
  if constexpr (TextPrintingHandler<Handler>) {
    while (next != end) {
      next += handler.print_text(std::string_view(reinterpret_cast<const char*>(next), static_cast<std::size_t>(end - next)));
      if (next == end) {
        break;
      }
      const WholeCharacter whole =
          is_printable_ascii(*next) ? WholeCharacter{*next, 1} : decode_whole_character(next, end);
      if (whole.length == 0) {
        break;
      }
      handler.print(whole.character);
      next += whole.length;
    }
    return next;
  } else {
    constexpr std::size_t capacity = 256;
    constexpr std::size_t long_ascii_run = 32;
    char32_t text[capacity];
    std::size_t count = 0;
    std::size_t ascii_run = 0;  // printable ASCII bytes just taken
    while (next != end && count < capacity) {
      const unsigned char byte = *next;
      if (byte < 0x80) {
        if (!is_printable_ascii(byte)) {
          break;
        }
        if (++ascii_run == long_ascii_run) {
          // The run is long: it goes back, to be printed by print_ascii.
          count -= long_ascii_run - 1;
          next -= long_ascii_run - 1;
          break;
        }
        text[count++] = byte;
        ++next;
        continue;
      }
      const WholeCharacter whole = decode_whole_character(next, end);
      if (whole.length == 0) {
        break;
      }
      text[count++] = whole.character;
      next += whole.length;
      ascii_run = 0;
    }
    if (count > 0) {
      handler.print_characters(std::u32string_view(text, count));
    }
    return next;
  }
}

// Looks at eight bytes at a time. Subtracting 0x20 from each byte sets the high bit of a byte
// below 0x20 (by borrowing); adding 1 sets it for 0x7F (by carrying); bytes from 0x80 up have
// it already. A borrow or carry only travels upwards from a byte that is itself flagged, so
// the lowest flagged byte is the first one that is not printable.
inline const unsigned char* Parser::end_of_printable_ascii(const unsigned char* next,
                                                           const unsigned char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t each_byte = 0x0101010101010101u;
    while (end - next >= 8) {
      std::uint64_t word;
      std::memcpy(&word, next, sizeof word);
      const std::uint64_t outside =
          ((word - 0x20 * each_byte) | (word + each_byte) | word) & (0x80 * each_byte);
      if (outside != 0) {
        return next + std::countr_zero(outside) / 8;
      }
      next += 8;
    }
  }
  while (next != end && is_printable_ascii(*next)) {
    ++next;
  }
  return next;
}

// ESC [, an optional private marker, parameter bytes, a final byte: dispatched at once when
// the whole sequence is in the buffer. Returns nullptr, having changed nothing the machine
// would not clear on ESC, when the sequence is anything else or incomplete.
template <ParserHandler Handler>
const unsigned char* Parser::feed_whole_control_sequence(const unsigned char* escape,
                                                         const unsigned char* end, Handler& handler) {
  const unsigned char* next = escape + 1;
  if (next == end || *next != '[') {
    return nullptr;
  }
  ++next;
  sequence_.clear();
  if (next != end && *next >= 0x3C && *next <= 0x3F) {
    sequence_.intermediates.collect(static_cast<char>(*next));
    ++next;
  }
  // Each value's digits are all here, so they are summed in a register and stored once.
  std::uint32_t value = 0;
  bool in_value = false;
  for (; next != end; ++next) {
    const unsigned digit = static_cast<unsigned>(*next) - '0';
    if (digit <= 9) {
      value = std::min(value * 10 + digit, 0x10000u);
      in_value = true;
    } else if (*next == ';' || *next == ':') {
      if (in_value) {
        sequence_.parameters.set_value(value);
        value = 0;
        in_value = false;
      }
      collect_parameter_byte(*next);
    } else {
      break;
    }
  }
  if (next == end || *next < 0x40 || *next > 0x7E) {
    return nullptr;
  }
  if (in_value) {
    sequence_.parameters.set_value(value);
  }
  sequence_.final_byte = static_cast<char>(*next);
  handler.csi_dispatch(sequence_);
  return next + 1;
}

template <ParserHandler Handler>
void Parser::consume(char32_t character, Handler& handler) {
  const ParserTransition transition =
      parser_transitions[static_cast<std::size_t>(state_)][parser_input_column(character)];
  if (transition.next == ParserState::unchanged) {
    perform(transition.action, character, handler);
    return;
  }
  perform(parser_exit_actions[static_cast<std::size_t>(state_)], character, handler);
  perform(transition.action, character, handler);
  state_ = transition.next;
  perform(parser_entry_actions[static_cast<std::size_t>(state_)], character, handler);
}

template <ParserHandler Handler>
void Parser::perform(ParserAction action, char32_t character, Handler& handler) {
  switch (action) {
    case ParserAction::none:
    case ParserAction::ignore:
      return;
    case ParserAction::print:
      handler.print(character);
      return;
    case ParserAction::execute:
      handler.execute(static_cast<std::uint8_t>(character));
      return;
    case ParserAction::clear:
      sequence_.clear();
      return;
    case ParserAction::collect:
      sequence_.intermediates.collect(static_cast<char>(character));
      return;
    case ParserAction::param:
      collect_parameter_byte(character);
      return;
    case ParserAction::esc_dispatch:
      sequence_.final_byte = static_cast<char>(character);
      handler.esc_dispatch(sequence_);
      return;
    case ParserAction::csi_dispatch:
      sequence_.final_byte = static_cast<char>(character);
      handler.csi_dispatch(sequence_);
      return;
    case ParserAction::hook:
      sequence_.final_byte = static_cast<char>(character);
      handler.dcs_hook(sequence_);
      return;
    case ParserAction::put:
      handler.dcs_put(character);
      return;
    case ParserAction::unhook:
      handler.dcs_unhook();
      return;
    case ParserAction::osc_start:
      osc_.clear();
      return;
    case ParserAction::osc_put:
      osc_.append(character);
      return;
    case ParserAction::osc_end:
      handler.osc_dispatch(osc_.text(), osc_.truncated());
      return;
  }
}

inline void Parser::collect_parameter_byte(char32_t character) {
  if (character == U';') {
    sequence_.parameters.start_next_parameter();
  } else if (character == U':') {
    sequence_.parameters.start_next_sub_parameter();
  } else {
    sequence_.parameters.add_digit(static_cast<std::uint8_t>(character - U'0'));
  }
}

}  // namespace remote::vt
