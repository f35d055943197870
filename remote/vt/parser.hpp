#pragma once
// The VT escape-sequence parser: UTF-8 decoding in front of the DEC/ANSI state machine of
// parser_states.hpp. It only recognises; a handler decides what each piece means.
//
// The parser keeps its whole state between feeds (the state machine, a half-read UTF-8
// character, the sequence collected so far, the OSC text), so input may be split anywhere.
// Runs of printable ASCII in ground state are handed over whole through print_ascii, which
// must mean exactly what calling print for each byte would.
#include <concepts>
#include <cstdint>
#include <string_view>

#include "remote/vt/control_sequence.hpp"
#include "remote/vt/osc_string.hpp"
#include "remote/vt/parser_states.hpp"
#include "remote/vt/utf8_decoder.hpp"

namespace remote::vt {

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
};

class Parser {
 public:
  ParserState state() const { return state_; }

  template <ParserHandler Handler>
  void feed(std::string_view bytes, Handler& handler);

 private:
  static constexpr bool is_printable_ascii(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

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
      const auto* run_end = next;
      while (run_end != end && is_printable_ascii(*run_end)) {
        ++run_end;
      }
      if (run_end != next) {
        handler.print_ascii(std::string_view(reinterpret_cast<const char*>(next), run_end - next));
        next = run_end;
        continue;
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
