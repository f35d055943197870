#pragma once
// A parser handler that writes down what it was told, one short line per event, so that
// tests can compare whole traces. Consecutive prints merge into one "print" line, as do
// consecutive DCS puts, which makes a trace independent of how the input was split.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "remote/vt/control_sequence.hpp"
#include "remote/vt/utf8_encoding.hpp"

namespace remote::vt::testing {

class RecordingHandler {
 public:
  std::vector<std::string> events;

  void print(char32_t character) { append_to("print ", Utf8Encoded(character).bytes()); }
  void print_ascii(std::string_view run) { append_to("print ", run); }
  void print_characters(std::u32string_view characters) {
    for (char32_t character : characters) {
      print(character);
    }
  }
  void execute(std::uint8_t control) {
    char text[16];
    std::snprintf(text, sizeof text, "execute %02X", control);
    events.emplace_back(text);
  }
  void csi_dispatch(const ControlSequence& sequence) { events.push_back("csi " + describe(sequence)); }
  void esc_dispatch(const ControlSequence& sequence) { events.push_back("esc " + describe(sequence)); }
  void osc_dispatch(std::string_view text, bool truncated) {
    events.push_back("osc " + std::string(text) + (truncated ? " (truncated)" : ""));
  }
  void dcs_hook(const ControlSequence& sequence) { events.push_back("hook " + describe(sequence)); }
  void dcs_put(char32_t character) { append_to("put ", Utf8Encoded(character).bytes()); }
  void dcs_unhook() { events.emplace_back("unhook"); }

  // "?|1;2:3|h": intermediates, parameters (";" between parameters, ":" between values), final.
  static std::string describe(const ControlSequence& sequence) {
    std::string text(sequence.intermediates.bytes());
    text += '|';
    for (std::size_t parameter = 0; parameter < sequence.parameters.size(); ++parameter) {
      if (parameter > 0) {
        text += ';';
      }
      bool first = true;
      for (std::uint16_t value : sequence.parameters.values(parameter)) {
        if (!first) {
          text += ':';
        }
        text += std::to_string(value);
        first = false;
      }
    }
    text += '|';
    text += sequence.final_byte;
    if (sequence.overflowed()) {
      text += " (overflow)";
    }
    return text;
  }

 private:
  void append_to(std::string_view prefix, std::string_view text) {
    if (events.empty() || !events.back().starts_with(prefix)) {
      events.emplace_back(prefix);
    }
    events.back() += text;
  }
};

}  // namespace remote::vt::testing
