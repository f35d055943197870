#pragma once
// One device input as one line of text: how the recording program writes what reached its
// fabric and how a test spells what it expects there.
#include <charconv>
#include <string>

#include "platform/base/overloaded.hpp"
#include "platform/ui/fabric/device_input.hpp"

namespace remote::app::session_program {

inline std::string number_text(double value) {
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest exact form
  return std::string(buffer, written.ptr);
}

inline std::string recorded_line(const varn_ui::fabric::DeviceInput& input) {
  using namespace varn_ui::fabric;
  return std::visit(varn_base::Overloaded{
                        [](const PointerMove& move) { return "move " + number_text(move.x) + " " + number_text(move.y); },
                        [](const ButtonInput& button) {
                          return std::string(button.pressed ? "button down " : "button up ") + std::to_string(button.code);
                        },
                        [](const KeyInput& key) {
                          return std::string(key.pressed ? "key down " : "key up ") + std::to_string(key.code) + " " +
                                 std::to_string(key.reserved);
                        },
                        [](const Activate& activate) { return std::string(activate.activate ? "activate" : "deactivate"); },
                    },
                    input);
}

}  // namespace remote::app::session_program
