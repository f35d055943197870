// The transition rules of the parser, one line per range of input characters. Rules listed
// later override earlier ones; the "anywhere" rules override every state's own.
//
// Departures from the classic VT500 machine, each on purpose:
// - ":" is a sub-parameter separator (as in "CSI 38:5:196 m"), not a reason to ignore.
// - BEL ends an OSC string, as shells that set the window title rely on.
// - DEL is ignored in ground state: it is not a printable character.
// - Characters from U+00A0 up print in ground state, go into OSC and DCS strings, and are
//   ignored inside escape and control sequence headers.
#include "remote/vt/parser_states.hpp"

namespace remote::vt {
namespace {

using enum ParserAction;
using enum ParserState;

struct Rule {
  ParserState state;
  std::uint16_t first;
  std::uint16_t last;
  ParserAction action;
  ParserState next = unchanged;
};

struct AnywhereRule {
  std::uint16_t first;
  std::uint16_t last;
  ParserAction action;
  ParserState next;
};

constexpr std::uint16_t non_ascii = non_ascii_input_column;

constexpr AnywhereRule anywhere_rules[] = {
    {0x18, 0x18, execute, ground},  // CAN
    {0x1A, 0x1A, execute, ground},  // SUB
    {0x1B, 0x1B, none, escape},
    {0x80, 0x8F, execute, ground},
    {0x90, 0x90, none, dcs_entry},
    {0x91, 0x97, execute, ground},
    {0x98, 0x98, none, sos_pm_apc_string},
    {0x99, 0x9A, execute, ground},
    {0x9B, 0x9B, none, csi_entry},
    {0x9C, 0x9C, none, ground},  // ST
    {0x9D, 0x9D, none, osc_string},
    {0x9E, 0x9F, none, sos_pm_apc_string},
};

// The C0 controls that each state handles itself: all but CAN, SUB and ESC.
struct InputRange {
  std::uint16_t first;
  std::uint16_t last;
};
constexpr InputRange own_c0_ranges[] = {{0x00, 0x17}, {0x19, 0x19}, {0x1C, 0x1F}};

constexpr Rule state_rules[] = {
    {ground, 0x20, 0x7E, print},
    {ground, 0x7F, 0x7F, ignore},
    {ground, non_ascii, non_ascii, print},

    {escape, 0x20, 0x2F, collect, escape_intermediate},
    {escape, 0x30, 0x7E, esc_dispatch, ground},
    {escape, 0x50, 0x50, none, dcs_entry},          // P
    {escape, 0x58, 0x58, none, sos_pm_apc_string},  // X
    {escape, 0x5B, 0x5B, none, csi_entry},          // [
    {escape, 0x5D, 0x5D, none, osc_string},         // ]
    {escape, 0x5E, 0x5F, none, sos_pm_apc_string},  // ^ _
    {escape, 0x7F, 0x7F, ignore},

    {escape_intermediate, 0x20, 0x2F, collect},
    {escape_intermediate, 0x30, 0x7E, esc_dispatch, ground},
    {escape_intermediate, 0x7F, 0x7F, ignore},

    {csi_entry, 0x20, 0x2F, collect, csi_intermediate},
    {csi_entry, 0x30, 0x3B, param, csi_param},
    {csi_entry, 0x3C, 0x3F, collect, csi_param},
    {csi_entry, 0x40, 0x7E, csi_dispatch, ground},
    {csi_entry, 0x7F, 0x7F, ignore},

    {csi_param, 0x20, 0x2F, collect, csi_intermediate},
    {csi_param, 0x30, 0x3B, param},
    {csi_param, 0x3C, 0x3F, none, csi_ignore},
    {csi_param, 0x40, 0x7E, csi_dispatch, ground},
    {csi_param, 0x7F, 0x7F, ignore},

    {csi_intermediate, 0x20, 0x2F, collect},
    {csi_intermediate, 0x30, 0x3F, none, csi_ignore},
    {csi_intermediate, 0x40, 0x7E, csi_dispatch, ground},
    {csi_intermediate, 0x7F, 0x7F, ignore},

    {csi_ignore, 0x20, 0x3F, ignore},
    {csi_ignore, 0x40, 0x7E, none, ground},
    {csi_ignore, 0x7F, 0x7F, ignore},

    {dcs_entry, 0x20, 0x2F, collect, dcs_intermediate},
    {dcs_entry, 0x30, 0x3B, param, dcs_param},
    {dcs_entry, 0x3C, 0x3F, collect, dcs_param},
    {dcs_entry, 0x40, 0x7E, none, dcs_passthrough},

    {dcs_param, 0x20, 0x2F, collect, dcs_intermediate},
    {dcs_param, 0x30, 0x3B, param},
    {dcs_param, 0x3C, 0x3F, none, dcs_ignore},
    {dcs_param, 0x40, 0x7E, none, dcs_passthrough},

    {dcs_intermediate, 0x20, 0x2F, collect},
    {dcs_intermediate, 0x30, 0x3F, none, dcs_ignore},
    {dcs_intermediate, 0x40, 0x7E, none, dcs_passthrough},

    {dcs_passthrough, 0x20, 0x7E, put},
    {dcs_passthrough, non_ascii, non_ascii, put},

    {osc_string, 0x07, 0x07, none, ground},  // BEL
    {osc_string, 0x20, 0x7F, osc_put},
    {osc_string, non_ascii, non_ascii, osc_put},
};

// What each state does with the C0 controls it handles itself.
struct StateAction {
  ParserState state;
  ParserAction action;
};
constexpr StateAction own_c0_actions[] = {
    {ground, execute},    {escape, execute},           {escape_intermediate, execute}, {csi_entry, execute},
    {csi_param, execute}, {csi_intermediate, execute}, {csi_ignore, execute},          {dcs_passthrough, put},
};

constexpr std::size_t index_of(ParserState state) {
  return static_cast<std::size_t>(state);
}

constexpr ParserTransitionTable build_transitions() {
  ParserTransitionTable table{};
  for (auto& row : table) {
    row.fill(ParserTransition{ignore, unchanged});
  }
  for (const auto& [state, action] : own_c0_actions) {
    for (const auto& [first, last] : own_c0_ranges) {
      for (std::size_t input = first; input <= last; ++input) {
        table[index_of(state)][input] = {action, unchanged};
      }
    }
  }
  for (const Rule& rule : state_rules) {
    for (std::size_t input = rule.first; input <= rule.last; ++input) {
      table[index_of(rule.state)][input] = {rule.action, rule.next};
    }
  }
  for (auto& row : table) {
    for (const AnywhereRule& rule : anywhere_rules) {
      for (std::size_t input = rule.first; input <= rule.last; ++input) {
        row[input] = {rule.action, rule.next};
      }
    }
  }
  return table;
}

constexpr std::array<ParserAction, parser_state_count> build_entry_actions() {
  std::array<ParserAction, parser_state_count> actions{};
  actions.fill(none);
  actions[index_of(escape)] = clear;
  actions[index_of(csi_entry)] = clear;
  actions[index_of(dcs_entry)] = clear;
  actions[index_of(dcs_passthrough)] = hook;
  actions[index_of(osc_string)] = osc_start;
  return actions;
}

constexpr std::array<ParserAction, parser_state_count> build_exit_actions() {
  std::array<ParserAction, parser_state_count> actions{};
  actions.fill(none);
  actions[index_of(dcs_passthrough)] = unhook;
  actions[index_of(osc_string)] = osc_end;
  return actions;
}

}  // namespace

constinit const ParserTransitionTable parser_transitions = build_transitions();
constinit const std::array<ParserAction, parser_state_count> parser_entry_actions = build_entry_actions();
constinit const std::array<ParserAction, parser_state_count> parser_exit_actions = build_exit_actions();

}  // namespace remote::vt
