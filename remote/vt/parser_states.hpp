#pragma once
// The DEC/ANSI parser state machine (after Paul Williams's description of the VT500 parser)
// as data: states, actions, and one transition per state and input class. The rules that
// fill the table are listed in parser_table.cpp.
#include <array>
#include <cstddef>
#include <cstdint>

namespace remote::vt {

enum class ParserState : std::uint8_t {
  ground,
  escape,
  escape_intermediate,
  csi_entry,
  csi_param,
  csi_intermediate,
  csi_ignore,
  dcs_entry,
  dcs_param,
  dcs_intermediate,
  dcs_passthrough,
  dcs_ignore,
  osc_string,
  sos_pm_apc_string,
  // Not a state: marks a transition that stays where it is, without exit or entry actions.
  unchanged,
};
inline constexpr std::size_t parser_state_count = static_cast<std::size_t>(ParserState::unchanged);

enum class ParserAction : std::uint8_t {
  none,
  ignore,
  print,
  execute,
  clear,
  collect,
  param,
  esc_dispatch,
  csi_dispatch,
  hook,
  put,
  unhook,
  osc_start,
  osc_put,
  osc_end,
};

struct ParserTransition {
  ParserAction action = ParserAction::ignore;
  ParserState next = ParserState::unchanged;
};

// The input of the state machine is a decoded character. Characters up to U+009F (C0, ASCII,
// DEL and C1) each have their own column; every character from U+00A0 up shares the last.
inline constexpr std::size_t parser_input_column_count = 0xA1;
inline constexpr std::size_t non_ascii_input_column = 0xA0;

constexpr std::size_t parser_input_column(char32_t character) {
  return character < non_ascii_input_column ? character : non_ascii_input_column;
}

using ParserTransitionTable =
    std::array<std::array<ParserTransition, parser_input_column_count>, parser_state_count>;

extern const ParserTransitionTable parser_transitions;
extern const std::array<ParserAction, parser_state_count> parser_entry_actions;
extern const std::array<ParserAction, parser_state_count> parser_exit_actions;

}  // namespace remote::vt
